#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Cp936.h"
#include "NodeRecord.h"

// What the scanner reads from the sources and resolves: classes and aliases
// as the units declare them, with the parent each names.
namespace core::scan {

// "…" in code page 936: the tree's stand-in for a generic parameter whose
// name the sources do not say.
constexpr std::string_view kEllipsis = "\xA1\xAD";

// How a class is looked up: its dotted name without regard to case and how
// many generic parameters it takes, "TOUTER.TINNER/0" or "TLIST/1". A
// generic outer type's part holds its arity: "TLIST`1.TENUMERATOR/0".
inline std::string LookupKey(std::string_view dottedName, int arity) {
    return FoldCase(dottedName) + '/' + std::to_string(arity);
}
constexpr char kArityMark = '`';
// The lookup name a class's nested types are looked up under, "TLIST`1".
inline std::string ScopeKey(std::string_view key) {
    const std::size_t slash = key.rfind('/');
    const std::string_view arity = key.substr(slash + 1);
    return std::string(key.substr(0, slash)) +
           (arity == "0" ? std::string() : kArityMark + std::string(arity));
}

// A parent as a declaration writes it: "Classes.TComponent", "TFoo<Integer>".
struct ParentName {
    std::vector<std::string> Parts;  // the dotted name, code page 936
    int Arity = 0;
    bool Implicit = false;  // "class" alone: TObject

    static ParentName ImplicitTObject() { return {{"TObject"}, 0, true}; }

    std::string Dotted() const {
        std::string dotted;
        for (const std::string& part : Parts) dotted += (dotted.empty() ? "" : ".") + part;
        return dotted;
    }
    std::string Key() const { return LookupKey(Dotted(), Arity); }
    // As the declaration writes it, for messages: "TDictionary<…,…>.TKeys".
    std::string Written() const {
        if (Parts.empty()) return "none";
        std::string written;
        for (const std::string& part : Parts) {
            const std::size_t mark = part.find(kArityMark);
            written += (written.empty() ? "" : ".") + part.substr(0, mark);
            if (mark != std::string::npos) written += Parameters(std::stoi(part.substr(mark + 1)));
        }
        return written + (Arity ? Parameters(Arity) : "");
    }
    // As the tree shows a parent the sources do not declare.
    std::string Caption() const { return Parts.back() + (Arity ? Parameters(Arity) : ""); }

    // "<…,…>" for two generic parameters whose names the sources do not say.
    static std::string Parameters(int arity) {
        std::string parameters = "<";
        for (int i = 0; i < arity; ++i) parameters += (i ? "," : "") + std::string(kEllipsis);
        return parameters + '>';
    }
};

// What one file's uses clauses name, after the list of its unit's first file:
// an include file left over from a unit of its name (the variant of another
// platform) sees what that unit uses. The first file's list is held once, however
// many files the unit has.
struct UsesList {
    int Base = -1;                   // the list of the unit's first file; -1 for that list itself
    std::vector<std::string> Names;  // case folded
    // Of each name, whether it is in the branch of conditional compilation the
    // compiler takes.
    std::vector<bool> Taken;

    void Add(std::string name, bool taken) {
        Names.push_back(std::move(name));
        Taken.push_back(taken);
    }
};

// A class, or an alias whose Parent is the name it stands for.
struct Declaration {
    std::string Name;  // code page 936, uncut
    std::string Key;
    std::string Scope;  // lookup name of the enclosing class, "" at unit level
    ParentName Parent;
    int Unit = 0;
    int File = 0;
    int Line = 0;
    // The units named in uses clauses before the declaration: its unit's
    // first file's list, when that is another file's, then the first
    // UsesCount names of its file's own list.
    int UsesList = 0;
    int UsesCount = 0;
    // Whether the compiler would read it: where branches of conditional
    // compilation declare a name differently, the branch it takes wins.
    bool Taken = true;
    bool IsAlias = false;
};

}  // namespace core::scan
