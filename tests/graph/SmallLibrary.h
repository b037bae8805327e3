#pragma once

// The tree the diagram tests draw families of: a class library in small, two
// roots, branches of several depths and widths.
namespace graph_testing {

inline constexpr const char* kSmallLibrary =
    "TObject\tSystem\n"
    "   TPersistent\tClasses\n"
    "      TComponent\tClasses\n"
    "         TControl\tControls\n"
    "            TWinControl\tControls\n"
    "               TCustomControl\tControls\n"
    "            TGraphicControl\tControls\n"
    "         TMenu\tMenus\n"
    "      TStrings\tClasses\n"
    "         TStringList\tClasses\n"
    "   Exception\tSysUtils\n"
    "      EAbort\tSysUtils\n"
    "TOther\tOther\n";

}  // namespace graph_testing
