#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <filesystem>

namespace {

struct Parser {
    Parser() {
        QCoreApplication::setApplicationName("orvessa");
        QCoreApplication::setApplicationVersion(ORVESSA_VERSION);
        parser.setApplicationDescription(
            "Keeps the inheritance tree of a class library: class names and the unit files that "
            "declare them, in .dvcl tree files.");
        // Qt's own options are single-dash words (-reverse, -stylesheet): none may read as -v or
        // -h.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({help, version});
        parser.addPositionalArgument("FILE", "The tree file to open instead of the last one.",
                                     "[FILE]");
        parser.parse(QCoreApplication::arguments());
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

std::optional<int> answerHelpOrVersion(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    const Parser p;
    if (p.parser.isSet(p.help)) {
        std::fputs(qPrintable(p.parser.helpText()), stdout);
        return 0;
    }
    if (p.parser.isSet(p.version)) {
        std::printf("orvessa %s\n", ORVESSA_VERSION);
        return 0;
    }
    return std::nullopt;
}

CommandLine readCommandLine(int argc, char** argv) {
    const Parser p;
    const QStringList files = p.parser.positionalArguments();
    const QString error = !p.parser.errorText().isEmpty() ? p.parser.errorText()
                          : files.size() > 1              ? "Only one file can be opened."
                                                          : QString();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "orvessa: %s\n\n%s", qPrintable(error),
                     qPrintable(p.parser.helpText()));
        return {2, ""};
    }
    if (files.isEmpty()) return {};
    return {std::nullopt, std::filesystem::absolute(argumentBytes(files[0], argc, argv)).string()};
}
