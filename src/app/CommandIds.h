#pragma once

// The ids of the main window's menus and commands: each is the objectName of
// its QMenu or QAction, a stable handle that tests and scripts find it by.
namespace commands {

// The menus.
inline constexpr char StartMenu[] = "N1";
inline constexpr char NodeMenu[] = "N11";
inline constexpr char ExportMenu[] = "N8";
inline constexpr char ExportAsTextMenu[] = "N9";
inline constexpr char AboutMenu[] = "N17";

// The start menu's commands.
inline constexpr char NewFile[] = "N2";
inline constexpr char OpenFile[] = "N3";
inline constexpr char SaveFile[] = "N4";
inline constexpr char SaveFileAs[] = "N5";
inline constexpr char ReloadFile[] = "N26";
inline constexpr char AlwaysOnTop[] = "N35";
inline constexpr char Exit[] = "N7";

// The node menu's commands.
inline constexpr char Undo[] = "N36";
inline constexpr char Redo[] = "N37";
inline constexpr char AddRoot[] = "N12";
inline constexpr char AddChild[] = "N13";
inline constexpr char AddSibling[] = "N24";
inline constexpr char Delete[] = "N14";
inline constexpr char Rename[] = "N15";
inline constexpr char Find[] = "N20";
inline constexpr char FindNext[] = "N22";
inline constexpr char LocateClass[] = "locateClass";
inline constexpr char ExpandCurrent[] = "N28";
inline constexpr char CollapseCurrent[] = "N29";
inline constexpr char ExpandAll[] = "N30";
inline constexpr char CollapseAll[] = "N31";
inline constexpr char CountNodes[] = "N33";
inline constexpr char ImportSources[] = "importSources";
inline constexpr char OpenDeclaration[] = "openDeclaration";
inline constexpr char EditorCommand[] = "editorCommand";
inline constexpr char InheritanceDiagram[] = "inheritanceDiagram";

// The export menus' commands.
inline constexpr char ExportAsIndentedText[] = "N16";
inline constexpr char ExportAsPaths[] = "N21";
inline constexpr char ExportAsHtml[] = "N10";

// The about menu's command.
inline constexpr char About[] = "N18";

}  // namespace commands
