#include "ProgramWindows.h"

#include <functional>
#include <vector>

#include "ArchiverProgress.h"
#include "CgwcrManage.h"
#include "CodeManage.h"
#include "Finto11Unit.h"
#include "Finto5Unit.h"
#include "Finto6Unit.h"
#include "Finto7Unit.h"
#include "Finto8Unit.h"
#include "HelpWindows.h"
#include "MemoEditors.h"
#include "PrintUnit.h"
#include "Unit1.h"
#include "Unit2.h"
#include "UnitDM.h"
#include "UnitDuoyu.h"
#include "UnitNew.h"
#include "UnitPage1.h"
#include "Unitin.h"
#include "Unitout.h"
#include "Unitpage10.h"
#include "Unitpage11.h"
#include "Unitpage12.h"
#include "Unitpage2.h"
#include "Unitpage3.h"
#include "Unitpage4.h"
#include "Unitpage4a.h"
#include "Unitpage5.h"
#include "Unitpage6.h"
#include "Unitpage7.h"
#include "Unitpage8.h"
#include "Unitpage9.h"
#include "Unittree.h"
#include "dw_Unit.h"
#include "yyPrintUnit13.h"

namespace {

// A window that is made further down the start-up order, handed to a window made before it
// that opens it (or, for the main window, every window it opens). The reference is bound to
// the window's place while the window is not made yet: the one it is handed to keeps it, as
// its own type, and first uses it when one of its controls is used, once every window exists.
template <class Window>
Window& madeLater(Window& window) {
    return window;
}

}  // namespace

// Every window, in start-up order (members are made in the order they are declared and go in
// the reverse order), each member named as the window is published (::MainForm is the global,
// MainForm the member); the main window is the parent of all the others.
struct ProgramWindows::Windows {
    explicit Windows(TDM& dm);
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // The help windows, which every page with a help button is handed.
    HelpWindows help() { return {madeLater(HelpForm), madeLater(HelpForm_rj)}; }

    TMainForm MainForm;
    TFormTree FormTree;
    TFormout Formout;
    TFormNew FormNew;
    Tdw_Form dw_Form;
    TFinto8 Finto8;
    TFinto7 Finto7;
    TFinto6 Finto6;
    TFinto5 Finto5;
    TFormin Formin;
    TPrintForm PrintForm;
    TFpage1 Fpage1;
    TFpage2 Fpage2;
    TFpage3 Fpage3;
    TFpage4 Fpage4;
    TFpage5 Fpage5;
    TFpage6 Fpage6;
    TFpage7 Fpage7;
    TFpage8 Fpage8;
    TFpage9 Fpage9;
    THelpForm HelpForm;
    TFormDuoyu FormDuoyu;
    TFcodeManage FcodeManage;
    TFormWcr FormWcr;
    THelpForm_rj HelpForm_rj;
    TFpage4a Fpage4a;
    TFpage10 Fpage10;
    TFpage11 Fpage11;
    TFpage12 Fpage12;
    TFinto11 Finto11;
    Tformadvantage formadvantage;
    Tformunitintrod formunitintrod;
    TFormstudy Formstudy;

private:
    // Publishes window under name until the windows go.
    template <class Window>
    void publish(Window*& name, Window& window) {
        name = &window;
        m_published.push_back([&name] { name = nullptr; });
    }

    std::vector<std::function<void()>> m_published;
};

ProgramWindows::Windows::Windows(TDM& dm)
    : MainForm(dm, {madeLater(FormTree), madeLater(FormNew), madeLater(Fpage1), madeLater(Fpage2),
                    madeLater(Fpage3), madeLater(Fpage4), madeLater(Fpage5), madeLater(Fpage7),
                    madeLater(Fpage8), madeLater(Fpage9), madeLater(Fpage4a), madeLater(Formin),
                    madeLater(Formout), madeLater(FcodeManage), madeLater(PrintForm)}),
      FormTree(dm, &MainForm),
      Formout(dm, MainForm, &MainForm),
      FormNew(dm, MainForm, &MainForm),
      dw_Form(dm, &MainForm),
      Finto8(dm, &MainForm),
      Finto7(dm, &MainForm),
      Finto6(dm, &MainForm),
      Finto5(dm, &MainForm),
      Formin(dm, MainForm, &MainForm),
      PrintForm(dm, &MainForm),
      Fpage1(dm, MainForm, FormTree, help(), &MainForm),
      Fpage2(dm, MainForm, help(), madeLater(Fpage6), &MainForm),
      Fpage3(dm, MainForm, help(), &MainForm),
      Fpage4(dm, MainForm, help(), dw_Form, &MainForm),
      Fpage5(dm, MainForm, help(), Finto5, &MainForm),
      Fpage6(dm, MainForm, help(), Finto6, &MainForm),
      Fpage7(dm, MainForm, help(), Finto7, &MainForm),
      Fpage8(dm, MainForm, help(), Finto8, madeLater(FormWcr), &MainForm),
      Fpage9(dm, MainForm, help(), &MainForm),
      HelpForm(&MainForm),
      FormDuoyu(dm, &MainForm),
      FcodeManage(dm, &MainForm),
      FormWcr(dm, &MainForm),
      HelpForm_rj(&MainForm),
      Fpage4a(dm, MainForm, FormTree,
              {madeLater(Fpage10), madeLater(Fpage11), madeLater(Formstudy),
               madeLater(formadvantage), madeLater(formunitintrod)},
              &MainForm),
      Fpage10(dm, MainForm, FormTree, madeLater(Fpage12), &MainForm),
      Fpage11(dm, MainForm, madeLater(Finto11), &MainForm),
      Fpage12(dm, MainForm, help(), Finto8, FormWcr, &MainForm),
      Finto11(dm, &MainForm),
      formadvantage(dm, &MainForm),
      formunitintrod(dm, &MainForm),
      Formstudy(dm, &MainForm) {
    publish(::MainForm, MainForm);
    publish(::FormTree, FormTree);
    publish(::Formout, Formout);
    publish(::FormNew, FormNew);
    publish(::dw_Form, dw_Form);
    publish(::Finto8, Finto8);
    publish(::Finto7, Finto7);
    publish(::Finto6, Finto6);
    publish(::Finto5, Finto5);
    publish(::Formin, Formin);
    publish(::PrintForm, PrintForm);
    publish(::Fpage1, Fpage1);
    publish(::Fpage2, Fpage2);
    publish(::Fpage3, Fpage3);
    publish(::Fpage4, Fpage4);
    publish(::Fpage5, Fpage5);
    publish(::Fpage6, Fpage6);
    publish(::Fpage7, Fpage7);
    publish(::Fpage8, Fpage8);
    publish(::Fpage9, Fpage9);
    publish(::HelpForm, HelpForm);
    publish(::FormDuoyu, FormDuoyu);
    publish(::FcodeManage, FcodeManage);
    publish(::FormWcr, FormWcr);
    publish(::HelpForm_rj, HelpForm_rj);
    publish(::Fpage4a, Fpage4a);
    publish(::Fpage10, Fpage10);
    publish(::Fpage11, Fpage11);
    publish(::Fpage12, Fpage12);
    publish(::Finto11, Finto11);
    publish(::formadvantage, formadvantage);
    publish(::formunitintrod, formunitintrod);
    publish(::Formstudy, Formstudy);
}

ProgramWindows::Windows::~Windows() {
    for (const std::function<void()>& unpublish : m_published) {
        unpublish();
    }
}

ProgramWindows::ProgramWindows(const std::filesystem::path& programDir)
    : m_dataModule(std::make_unique<TDM>(programDir)) {
    DM = m_dataModule.get();
}

ProgramWindows::~ProgramWindows() {
    m_archiverProgress.reset();
    m_windows.reset();
    DM = nullptr;
}

TMainForm& ProgramWindows::createWindows() {
    m_windows = std::make_unique<Windows>(*m_dataModule);
    m_archiverProgress = std::make_unique<ArchiverProgress>();
    return m_windows->MainForm;
}
