#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

// How an option of Qt's takes its value.
enum class QtValue {
    None,
    Next,            // as the next argument
    NextOrAttached,  // also after "=", as in "-style=fusion"
};

struct QtOption {
    std::string_view name;  // after its dash
    QtValue value;
};

// The options QGuiApplication and QApplication document for Qt 6 (-display
// and -geometry for X11), which Qt reads after one dash or two.
constexpr QtOption kQtOptions[] = {
    {"platform", QtValue::Next},
    {"platformpluginpath", QtValue::Next},
    {"platformtheme", QtValue::Next},
    {"plugin", QtValue::Next},
    {"qwindowgeometry", QtValue::Next},
    {"qwindowicon", QtValue::Next},
    {"qwindowtitle", QtValue::Next},
    {"session", QtValue::Next},
    {"display", QtValue::Next},
    {"geometry", QtValue::Next},
    {"style", QtValue::NextOrAttached},
    {"stylesheet", QtValue::NextOrAttached},
    {"qmljsdebugger", QtValue::NextOrAttached},
    {"reverse", QtValue::None},
    {"widgetcount", QtValue::None},
};

// Whether the argument is an option of Qt's, and whether its value is the
// next argument.
struct QtMatch {
    bool isQtOption = false;
    bool valueFollows = false;
};

QtMatch matchQtOption(std::string_view argument) {
    if (!argument.starts_with('-')) return {};
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    for (const QtOption& option : kQtOptions) {
        if (argument == option.name) return {true, option.value != QtValue::None};
        if (option.value == QtValue::NextOrAttached && argument.starts_with(option.name) &&
            argument.substr(option.name.size()).starts_with('='))
            return {true, false};
    }
    return {};
}

// The arguments parted into the program's own and Qt's, each list with the
// program's name first; Qt's ends with a null pointer, as argv does.
struct Arguments {
    QStringList own;
    std::vector<char*> qt;
    QString error;  // an option of Qt's without its value
};

Arguments partArguments(int argc, char** argv) {
    Arguments arguments;
    arguments.own << (argc > 0 ? QFile::decodeName(argv[0]) : QString("orvessa"));
    if (argc > 0) arguments.qt.push_back(argv[0]);
    // After "--" every argument is a file, whatever it looks like.
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QtMatch match = optionsEnded ? QtMatch() : matchQtOption(argv[i]);
        if (!match.isQtOption) {
            optionsEnded = optionsEnded || std::string_view(argv[i]) == "--";
            arguments.own << QFile::decodeName(argv[i]);
            continue;
        }
        arguments.qt.push_back(argv[i]);
        if (!match.valueFollows) continue;
        if (i + 1 == argc) {
            arguments.error = QString("Missing value after '%1'.").arg(QFile::decodeName(argv[i]));
            break;
        }
        arguments.qt.push_back(argv[++i]);
    }
    arguments.qt.push_back(nullptr);
    return arguments;
}

struct Parser {
    explicit Parser(const QStringList& arguments) {
        QCoreApplication::setApplicationName("orvessa");
        QCoreApplication::setApplicationVersion(ORVESSA_VERSION);
        parser.setApplicationDescription(
            "Keeps the inheritance tree of a class library: class names and the unit files that "
            "declare them, in .dvcl tree files.");
        // Options are single-dash words like Qt's (-reverse): none may read as -v or -h.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({help, version});
        parser.addPositionalArgument("FILE", "The tree file to open instead of the last one.",
                                     "[FILE]");
        parser.parse(arguments);
    }
    QCommandLineParser parser;
    // Qt's own help option would also offer --help-all, a list of Qt's options.
    const QCommandLineOption help{{"h", "help"}, "Displays this help."};
    const QCommandLineOption version{{"v", "version"}, "Displays the version."};
};

// File names are bytes: the argument as the system passed it, not as decoded.
std::string argumentBytes(const QString& argument, int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (QFile::decodeName(argv[i]) == argument) return argv[i];
    return QFile::encodeName(argument).toStdString();
}

}  // namespace

CommandLine readCommandLine(int argc, char** argv) {
    Arguments arguments = partArguments(argc, argv);
    // The parser's texts need an application. This one is given no argument
    // to take options from, and none is made where one exists already.
    std::string program = arguments.own.front().toStdString();
    char* programOnly[] = {program.data(), nullptr};
    int programOnlyCount = 1;
    std::optional<QCoreApplication> application;
    if (!QCoreApplication::instance()) application.emplace(programOnlyCount, programOnly);

    const Parser p(arguments.own);
    if (p.parser.isSet(p.help)) {
        std::fputs(qPrintable(p.parser.helpText()), stdout);
        return {0, "", {}};
    }
    if (p.parser.isSet(p.version)) {
        std::printf("orvessa %s\n", ORVESSA_VERSION);
        return {0, "", {}};
    }
    const QStringList files = p.parser.positionalArguments();
    const QString error = !arguments.error.isEmpty()        ? arguments.error
                          : !p.parser.errorText().isEmpty() ? p.parser.errorText()
                          : files.size() > 1                ? "Only one file can be opened."
                                                            : QString();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "orvessa: %s\n\n%s", qPrintable(error),
                     qPrintable(p.parser.helpText()));
        return {2, "", {}};
    }
    CommandLine commandLine{std::nullopt, "", std::move(arguments.qt)};
    if (!files.isEmpty()) commandLine.fileToOpen = argumentBytes(files[0], argc, argv);
    return commandLine;
}
