#pragma once

namespace exchange {

// What an export and a conversion ask when the folder holds a package of the name they write
// ("dovaqy.arj", in any case): a package received from elsewhere may be waiting there.
class ReplaceQuestion {
public:
    // True to replace the package; false leaves every file as it is.
    virtual bool replacePackage() = 0;

protected:
    ~ReplaceQuestion() = default;
};

}  // namespace exchange
