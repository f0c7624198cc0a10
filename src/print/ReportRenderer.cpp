/*
 * Lays out report forms into pages and paints them onto paged devices or images. `paginate` stacks
 * a layout's header, body, one detail band per dataset row, summary and footer into page plans. A
 * new page starts when a band would cross the top of the footer. `PagePainter` paints one plan by
 * converting millimetre positions to device units through the device's logical DPI and the layout
 * margin. It shrinks text in half-pixel steps until it fits, cuts it with "…" otherwise, and
 * records each shrink or cut as a `RenderNote`. `PrintJob` holds the painter over an A4 full-page
 * device across its `add` calls until `finish` or destruction.
 */
#include "ReportRenderer.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextLayout>
#include <map>

#include "MemoryTable.h"
#include "PageFaces.h"
#include "ReportForm.h"

namespace print {

namespace {

constexpr double kMmPerInch = 25.4;
// Form sizes are pixels at 96 per inch, so 12 px becomes 9 pt in `reportFont` and 96 px becomes
// 25.4 mm in `pxToMm`.
constexpr double kFormDpi = 96;
constexpr double kVerticalPadding = 0.3;  // mm above and below text in its place
// Tolerance in the comparisons below, so rounding never pushes a value that fits just past its
// limit.
constexpr double kEpsilon = 0.001;
constexpr double kLineSpacing = 1.15;  // line height over the font's height

// The faces that stand in for a font of the layouts, looked up once.
const QStringList& installedFaces(const QString& formFont) {
    // Built on the first request for each font name and reused by every later call for that name.
    static std::map<QString, QStringList> chosen;
    auto it = chosen.find(formFont);
    if (it == chosen.end()) {
        it = chosen.emplace(formFont, pageFaces(formFont, QFontDatabase::families())).first;
    }
    return it->second;
}

double pxToMm(double px) {
    // For example, 12 px gives 12 × 25.4 / 96 = 3.175 mm.
    return px * kMmPerInch / kFormDpi;
}

// Lines of a text laid out in a width, with the font they were laid out in.
struct TextLines {
    QFont font;
    // One entry per laid-out line, with forced breaks and separators removed.
    std::vector<QString> lines;
    // Device units per line: the line's own height times `kLineSpacing`. `height` is their sum.
    std::vector<double> heights;
    double height = 0;
    // True only when no line's natural width passes the width and the total height stays within
    // the height asked for.
    bool fits = false;
};

// Paints one page of a form in device units; positions in the layout are millimetres.
class PagePainter {
public:
    PagePainter(QPainter& painter, const ReportForm& form, int pageNumber,
                std::vector<RenderNote>* notes)
        : m_painter(painter), m_form(form), m_page(pageNumber), m_notes(notes) {
        const QPaintDevice* device = painter.device();
        // Device units per millimetre: at 96 dpi about 3.78, at 1200 dpi about 47.24. The layout
        // is read without a check; the callers here reach this only after `paginate`, which throws
        // when the form has no layout.
        m_scale = device->logicalDpiX() / kMmPerInch;
        m_margin = form.layout()->margin;
    }

    void paint(const PagePlan& plan) {
        // Bands and their elements are painted in plan order, so a later element paints over an
        // earlier one where they overlap.
        for (const PlacedBand& placed : plan) {
            for (const Element& e : placed.band->elements) {
                paintElement(e, placed);
            }
        }
    }

private:
    double dev(double mm) const { return mm * m_scale; }
    QPointF dev(QPointF mm, double top) const {
        // The layout margin is added on both axes and the band's top on y. For example, margin 10,
        // top 30 and point (5, 2) give (15, 42) mm before scaling.
        return {dev(m_margin + mm.x()), dev(m_margin + top + mm.y())};
    }
    QRectF dev(const QRectF& mm, double top) const {
        return {dev(mm.topLeft(), top), QSizeF(dev(mm.width()), dev(mm.height()))};
    }

    void paintElement(const Element& e, const PlacedBand& placed) {
        switch (e.kind) {
            case ElementKind::Line: {
                m_painter.setPen(pen(e.lineWidth));
                m_painter.drawLine(
                    QLineF(dev(e.line.p1(), placed.top), dev(e.line.p2(), placed.top)));
                return;
            }
            case ElementKind::Rect:
                m_painter.setPen(pen(e.lineWidth));
                m_painter.setBrush(Qt::NoBrush);
                m_painter.drawRect(dev(e.rect, placed.top));
                return;
            case ElementKind::Text:
                paintText(e, e.text, placed);
                return;
            case ElementKind::Field:
            case ElementKind::Memo:
                // Both kinds take the value of the form's current record, not a dataset row.
                paintText(e, m_form.recordValue(e.field), placed);
                return;
            case ElementKind::RowField: {
                const MemoryTable* table = m_form.dataset();
                // Nothing is painted without a dataset, for an unknown field, or in a band that is
                // not a detail row (row −1).
                const int column = table != nullptr ? table->fieldIndex(e.field) : -1;
                if (placed.row >= 0 && column >= 0) {
                    paintText(e, table->value(placed.row, column), placed);
                }
                return;
            }
            case ElementKind::Label:
                if (m_form.isEnabled(e.name)) {
                    paintText(e, m_form.caption(e.name), placed);
                }
                return;
            case ElementKind::PageNumber:
                if (m_form.isEnabled(e.name)) {
                    // The caption followed by the 1-based page number the painter was built for.
                    paintText(e, m_form.caption(e.name) + QString::number(m_page), placed);
                }
                return;
            case ElementKind::Check:
                // The box is drawn even when the caption is disabled.
                if (e.box) {
                    paintBox(boxIn(dev(e.rect, placed.top)));
                }
                if (m_form.isEnabled(e.name)) {
                    paintText(e, m_form.caption(e.name), placed);
                }
                return;
            case ElementKind::Options:
                paintOptions(e, placed.top);
                return;
        }
    }

    QPen pen(double widthMm) const {
        QPen pen(Qt::black, dev(widthMm));
        // A square cap makes rectangle corners and line ends meet fully at any pen width.
        pen.setCapStyle(Qt::SquareCap);
        return pen;
    }

    // The largest square centred in rect, a little inside it.
    static QRectF boxIn(const QRectF& rect) {
        // For example, a 10 × 6 rect gives a side of 4.8, centred.
        const double side = std::min(rect.width(), rect.height()) * 0.8;
        return QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    }

    void paintBox(const QRectF& box) {
        m_painter.setPen(pen(0.15));
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(box);
    }

    TextLines layoutText(const QString& text, const TextStyle& style, double sizePx, double width,
                         double height) const {
        TextLines result;
        result.font = reportFont(style.font, sizePx, style.bold);
        QString prepared = text;
        // Newlines become line separators, so `QTextLayout` breaks there inside one paragraph
        // instead of drawing them.
        prepared.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(prepared, result.font, m_painter.device());
        QTextOption option;
        option.setWrapMode(style.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                      : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        bool wide = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Mostly catches non-wrapping text that is wider than the width. The flag survives
            // across lines once set.
            wide = wide || line.naturalTextWidth() > width + kEpsilon;
            result.lines.push_back(
                prepared.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
            result.heights.push_back(line.height() * kLineSpacing);
            result.height += result.heights.back();
        }
        layout.endLayout();
        result.fits = !wide && result.height <= height + kEpsilon;
        return result;
    }

    void paintText(const Element& e, const QString& text, const PlacedBand& placed) {
        if (text.isEmpty()) {
            return;
        }
        const QRectF outer = dev(e.rect, placed.top);
        const QRectF inner = outer.adjusted(dev(e.style.padding), dev(kVerticalPadding),
                                            -dev(e.style.padding), -dev(kVerticalPadding));
        double size = e.style.sizePx;
        TextLines lines = layoutText(text, e.style, size, inner.width(), inner.height());
        // Steps down by 0.5 px to the smaller of `kFloorSizePx` and the element's own size. An
        // element already below the floor never shrinks, because its first step goes under its own
        // size.
        while (!lines.fits && size - 0.5 >= std::min(kFloorSizePx, e.style.sizePx) - kEpsilon) {
            size -= 0.5;
            lines = layoutText(text, e.style, size, inner.width(), inner.height());
        }
        bool clipped = false;
        if (!lines.fits) {
            // Reached only when even the smallest size fails to fit.
            clipped = clipLines(lines, inner.width(), inner.height());
        }
        if (size < e.style.sizePx || clipped) {
            // A note is recorded for any shrink, even one that then fits, and for every cut.
            note({m_form.name(), m_page, text, e.caption, placed.row, clipped});
        }
        drawLines(lines, inner, e.style.align);
    }

    // Keeps the lines that fit the height; the last kept line ends in "…" to show the cut.
    bool clipLines(TextLines& lines, double width, double height) const {
        const QFontMetricsF metrics(lines.font, m_painter.device());
        size_t kept = 0;
        double used = 0;
        // Keeps whole lines while their running height fits. For example, heights 5, 5, 5 in 12
        // keep two lines.
        while (kept < lines.lines.size() && used + lines.heights[kept] <= height + kEpsilon) {
            used += lines.heights[kept];
            ++kept;
        }
        // At least one line is kept, even when the first line alone is taller than the height.
        kept = std::max<size_t>(kept, 1);
        QString rest;
        // The last kept line and all the dropped lines are joined, then elided to one line of the
        // width.
        for (size_t i = kept - 1; i < lines.lines.size(); ++i) {
            rest += lines.lines[i];
        }
        QString last = metrics.elidedText(rest, Qt::ElideRight, width);
        // `elidedText` returns the text unchanged when it fits the width, so "…" is appended first
        // to make the cut visible.
        if (last == rest) {  // a single line wider than its place: cut it all the same
            last = metrics.elidedText(rest + QStringLiteral("…"), Qt::ElideRight, width);
        }
        lines.lines.resize(kept);
        lines.heights.resize(kept);
        lines.lines.back() = last;
        // When not even one line fit, the first line's height is used, so the vertical alignment
        // below still has a block height.
        lines.height = used > 0 ? used : lines.heights.front();
        return true;
    }

    void drawLines(const TextLines& lines, const QRectF& inner, Qt::Alignment align) {
        double y = inner.top();
        if (align & Qt::AlignVCenter) {
            // Alignment works on the whole block. A block taller than the inner rect starts above
            // it when centred and above it by the full overflow when bottom-aligned.
            y += (inner.height() - lines.height) / 2;
        } else if (align & Qt::AlignBottom) {
            y += inner.height() - lines.height;
        }
        m_painter.setFont(lines.font);
        m_painter.setPen(Qt::black);
        const Qt::Alignment horizontal = align & Qt::AlignHorizontal_Mask;
        for (size_t i = 0; i < lines.lines.size(); ++i) {
            const QRectF lineRect(inner.left(), y, inner.width(), lines.heights[i]);
            // Each line gets its own rect of its own height and is drawn single-line and
            // vertically centred, with only the style's horizontal alignment.
            m_painter.drawText(lineRect,
                               static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextSingleLine),
                               lines.lines[i]);
            y += lines.heights[i];
        }
    }

    struct OptionPlace {
        // Millimetres relative to the group's padded origin, before the band top and margin are
        // added.
        QRectF box;
        QPointF caption;  // top-left of the caption, mm relative to the group
        double captionWidth = 0;
    };

    // Places the options at a size; false when they do not fit the group's rectangle.
    bool placeOptions(const Element& e, double sizePx, std::vector<OptionPlace>& places,
                      double& usedHeight) const {
        const QFont font = reportFont(e.style.font, sizePx, e.style.bold);
        const QFontMetricsF metrics(font, m_painter.device());
        const double width = e.rect.width() - 2 * e.style.padding;
        // Rows are never taller than the group. The box is the font size in mm, but at least 0.6
        // mm shorter than a row.
        const double lineHeight = std::min(e.lineHeight, e.rect.height());
        const double boxSide = std::min(pxToMm(sizePx), lineHeight - 0.6);
        const double boxGap = 0.8;
        places.clear();
        double x = 0;
        int line = 0;
        bool fits = true;
        for (size_t i = 0; i < e.options.size(); ++i) {
            // The advance is measured in device units, and dividing by `m_scale` returns it to
            // millimetres.
            const double captionWidth = metrics.horizontalAdvance(e.options[i].caption) / m_scale;
            const double itemWidth = boxSide + boxGap + captionWidth;
            // Fixed grid: option i sits in column i % columns on row i / columns. With 3 columns,
            // option 4 lands in column 1 of row 1. Each option must fit its own column.
            if (e.columns > 0) {
                const double column = width / e.columns;
                x = column * static_cast<double>(i % e.columns);
                line = static_cast<int>(i) / e.columns;
                fits = fits && itemWidth <= column + kEpsilon;
            } else {
                // Flowing: an option that would pass the width starts a new row, but the first
                // option never does.
                if (i > 0 && x + itemWidth > width + kEpsilon) {
                    x = 0;
                    ++line;
                }
                fits = fits && itemWidth <= width + kEpsilon;
            }
            const double top = line * lineHeight;
            OptionPlace place;
            place.box = QRectF(x, top + (lineHeight - boxSide) / 2, boxSide, boxSide);
            place.caption = QPointF(x + boxSide + boxGap, top);
            place.captionWidth = captionWidth;
            places.push_back(place);
            if (e.columns == 0) {
                // Only flowing placement advances x. The grid sets x from the index.
                x += itemWidth + e.optionGap;
            }
        }
        // For example, a last row index of 1 with 5 mm rows uses 10 mm.
        usedHeight = (line + 1) * lineHeight;
        return fits && usedHeight <= e.rect.height() + kEpsilon;
    }

    void paintOptions(const Element& e, double top) {
        double size = e.style.sizePx;
        std::vector<OptionPlace> places;
        double used = 0;
        bool fits = placeOptions(e, size, places, used);
        // The same half-pixel shrinking as text, down to the same limit.
        while (!fits && size - 0.5 >= std::min(kFloorSizePx, e.style.sizePx) - kEpsilon) {
            size -= 0.5;
            fits = placeOptions(e, size, places, used);
        }
        if (!fits || size < e.style.sizePx) {
            QStringList captions;
            for (const OptionItem& option : e.options) {
                captions << option.caption;
            }
            // The note joins all captions, has no element caption and no row, and counts as a cut
            // when the options still do not fit.
            note({m_form.name(), m_page, captions.join(u' '), {}, -1, !fits});
        }
        const QFont font = reportFont(e.style.font, size, e.style.bold);
        const double lineHeight = std::min(e.lineHeight, e.rect.height());
        // The block is centred vertically when shorter than the group and starts at the top
        // otherwise.
        const QPointF origin(e.rect.left() + e.style.padding,
                             e.rect.top() + std::max(0.0, (e.rect.height() - used) / 2));
        // Options beyond the group's rectangle are not painted over what lies below it.
        const double limit = e.rect.bottom() + kEpsilon;
        for (size_t i = 0; i < places.size(); ++i) {
            const OptionPlace& place = places[i];
            // Rows only grow with the index, so the first option whose box passes the group's
            // bottom ends the painting.
            if (origin.y() + place.box.bottom() > limit) {
                break;
            }
            const QRectF box = dev(place.box.translated(origin), top);
            paintBox(box);
            // The form's caption for the option's check name is the mark. It is drawn centred in
            // the box at 90% size and not bold.
            const QString mark = m_form.caption(e.checkName(e.options[i]));
            m_painter.setPen(Qt::black);
            if (!mark.isEmpty()) {
                m_painter.setFont(reportFont(e.style.font, size * 0.9, false));
                m_painter.drawText(box, Qt::AlignCenter, mark);
            }
            m_painter.setFont(font);
            const QRectF caption(dev(place.caption + origin, top),
                                 QSizeF(dev(place.captionWidth) + 1, dev(lineHeight)));
            m_painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                               e.options[i].caption);
        }
    }

    void note(RenderNote note) {
        // Without a note vector, notes are dropped.
        if (m_notes != nullptr) {
            m_notes->push_back(std::move(note));
        }
    }

    QPainter& m_painter;
    const ReportForm& m_form;
    int m_page;
    // Not owned, and may be null.
    std::vector<RenderNote>* m_notes;
    double m_scale = 1;
    // Replaced in the constructor by the layout's margin.
    double m_margin = 10;
};

const ReportLayout& requireLayout(const ReportForm& form) {
    // Throws `PrintError` naming the form and the layout file expected for its unit.
    if (!form.hasLayout()) {
        throw PrintError(QStringLiteral("报表 %1 的版面文件 %2.xml 尚未提供")
                             .arg(form.name(), form.info().unit));
    }
    return *form.layout();
}

}  // namespace

QFont reportFont(const QString& formFont, double sizePx, bool bold) {
    // The stand-ins by their exact names: the machine's own preferences never pick the face.
    const QStringList& faces = installedFaces(formFont);
    QFont font(formFont);
    if (!faces.isEmpty()) {
        // The listed faces are tried in order, so the face does not depend on the machine's font
        // substitution.
        font.setFamilies(faces);
    }
    // Pixels at 96 dpi to points: 16 px gives 12 pt.
    font.setPointSizeF(sizePx * 72 / kFormDpi);
    font.setBold(bold);
    return font;
}

std::vector<PagePlan> paginate(const ReportForm& form) {
    const ReportLayout& layout = requireLayout(form);
    const Band* header = layout.band(BandKind::Header);
    const Band* body = layout.band(BandKind::Body);
    const Band* detail = layout.band(BandKind::Detail);
    const Band* summary = layout.band(BandKind::Summary);
    const Band* footer = layout.band(BandKind::Footer);
    // The footer's top. Every page's footer is placed here, whatever its bands reach.
    const double bottom = layout.printableHeight() - (footer != nullptr ? footer->height : 0);

    std::vector<PagePlan> pages;
    PagePlan page;
    double y = 0;
    auto startPage = [&] {
        page.clear();
        y = 0;
        if (header != nullptr) {
            page.push_back({header, 0});
            y = header->height;
        }
    };
    auto endPage = [&] {
        if (footer != nullptr) {
            page.push_back({footer, bottom});
        }
        pages.push_back(page);
    };
    auto place = [&](const Band* band, int row) {
        // A band moves on only if the page already holds something below the header. A band too
        // tall for an empty page stays and overflows, instead of making empty pages forever. For
        // example, with bottom 250, header 20 and y 240, a 15 mm detail goes to a new page at y
        // 20.
        if (y + band->height > bottom + kEpsilon && y > (header != nullptr ? header->height : 0)) {
            endPage();
            startPage();
        }
        page.push_back({band, y, row});
        y += band->height;
    };

    // The first page is always started and always ended, so even a form with no bands yields one
    // page.
    startPage();
    if (body != nullptr) {
        place(body, -1);
    }
    const MemoryTable* table = form.dataset();
    if (detail != nullptr && table != nullptr) {
        for (int row = 0; row < table->rowCount(); ++row) {
            place(detail, row);
        }
    }
    if (summary != nullptr) {
        place(summary, -1);
    }
    endPage();
    return pages;
}

int pageCount(const ReportForm& form) {
    // Paginates in full on every call.
    return static_cast<int>(paginate(form).size());
}

PrintJob::PrintJob(QPagedPaintDevice& device) : m_device(device) {
    // The painter's origin is the corner of the paper: the layouts keep their own margins.
    QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                   QPageLayout::Millimeter);
    a4.setMode(QPageLayout::FullPageMode);
    m_device.setPageLayout(a4);
    if (!m_painter.begin(&m_device)) {
        // Throws when the painter cannot begin on the device.
        throw PrintError(QStringLiteral("无法开始打印：打印机不可用，或输出文件不能写入。"));
    }
}

PrintJob::~PrintJob() {
    // Ends the painter only if still active, so an earlier `finish` is not repeated.
    finish();
}

void PrintJob::add(const ReportForm& form, int first, int last) {
    const std::vector<PagePlan> pages = paginate(form);
    const int count = static_cast<int>(pages.size());
    // Pages are 1-based and inclusive. A `last` of zero or less, or past the end, means the last
    // page. With 5 pages, first 2 and last 0 paint pages 2 to 5. A `first` past the end paints
    // nothing.
    if (last <= 0 || last > count) {
        last = count;
    }
    for (int page = std::max(first, 1); page <= last; ++page) {
        // A new sheet is started before every page but the job's first, so several forms can share
        // one output.
        if (m_pages > 0) {
            m_device.newPage();
        }
        PagePainter(m_painter, form, page, &m_notes).paint(pages[page - 1]);
        ++m_pages;
    }
}

void PrintJob::finish() {
    if (m_painter.isActive()) {
        m_painter.end();
    }
}

std::vector<RenderNote> render(const ReportForm& form, QPagedPaintDevice& device, int first,
                               int last) {
    const auto* printer = dynamic_cast<const QPrinter*>(&device);
    // The printer's own range is used only when the caller passes the defaults 1 and 0 and the
    // printer has a from-page set.
    if (printer != nullptr && first == 1 && last == 0 && printer->fromPage() > 0) {
        first = printer->fromPage();
        last = printer->toPage();
    }
    PrintJob job(device);
    job.add(form, first, last);
    // Ends the painter before the notes are returned, so the output is complete first.
    job.finish();
    return job.notes();
}

std::vector<RenderNote> fitNotes(const ReportForm& form) {
    // Checked first, so a missing layout throws before any writer is made.
    requireLayout(form);
    QBuffer discarded;
    discarded.open(QIODevice::WriteOnly);
    // Renders to an in-memory PDF that is thrown away; only the notes are kept.
    QPdfWriter writer(&discarded);
    return render(form, writer);
}

QImage renderPageImage(const ReportForm& form, int page, double dpi,
                       std::vector<RenderNote>* notes) {
    const ReportLayout& layout = requireLayout(form);
    const std::vector<PagePlan> pages = paginate(form);
    if (page < 1 || page > static_cast<int>(pages.size())) {
        throw PrintError(QStringLiteral("报表 %1 没有第 %2 页").arg(form.name()).arg(page));
    }
    // Pixels per millimetre. At 150 dpi, a 210 mm wide page gives qRound(1240.16) = 1240 pixels.
    const double scale = dpi / kMmPerInch;
    QImage image(qRound(layout.pageWidth * scale), qRound(layout.pageHeight * scale),
                 QImage::Format_RGB32);
    // At 150 dpi this is about 5906 dots per metre. The image's logical DPI follows it, so
    // `PagePainter` scales to the same pixels as the image size.
    const int dotsPerMeter = qRound(dpi / kMmPerInch * 1000);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PagePainter(painter, form, page, notes).paint(pages[page - 1]);
    return image;
}

}  // namespace print
