#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "FileNames.h"
#include "LocatorPanel.h"
#include "MainWindow.h"
#include "core/Error.h"
#include "core/FileBytes.h"
#include "core/Settings.h"

namespace {

// Where the settings file keeps a folder last used.
constexpr const char* kLastFolderKey = "LastFolder";
// And where the window was: Left, Top, Width, Height and Maximized.
constexpr const char* kWindowSection = "window";
// Read in place of a key the settings do not hold.
constexpr int kNoValue = std::numeric_limits<int>::min();
// No screen reaches this far from the origin.
constexpr int kFarthestCoordinate = 1 << 20;

}  // namespace

void MainWindow::showEvent(QShowEvent* event) {
    if (!m_shown) {
        // Placed before it first appears, so that it does not jump there after.
        try {
            m_settings = std::make_unique<core::IniFile>(m_startFiles.settingsFile);
            restoreWindowPlace();
        } catch (const std::exception&) {
            // The session's restore reads the settings again and reports why not.
        }
    }
    QMainWindow::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    // Once the window is on screen, so that the user sees it behind the
    // progress of a long load or the error of a failed one.
    QMetaObject::invokeMethod(this, &MainWindow::restoreSession, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!mayReplaceTree()) {
        event->ignore();
        return;
    }
    saveSession();
    QMainWindow::closeEvent(event);
}

void MainWindow::restoreSession() {
    runCommand([this] {
        if (!m_settings) m_settings = std::make_unique<core::IniFile>(m_startFiles.settingsFile);
        core::ReadSettings(*m_settings, m_fileState);
        // An installed program starts from the starter tree until it has a
        // file of its own: a copy that failed is tried again next time.
        if (m_fileState.CurrentFile.empty() && !m_startFiles.starterTree.empty()) {
            core::CopyStarterTree(m_startFiles);
            m_fileState.CurrentFile = m_startFiles.starterTreeCopy;
        }
    });
    // Not before: a box about a file given that fails shows over the title of
    // the tree open before it, not of the one to open after it.
    openFirstFile();
    refreshWindowTitle();
}

// Where the user last left the window, when that still fits a screen; the
// window's first start keeps its own place.
void MainWindow::restoreWindowPlace() {
    const auto value = [this](const char* key) {
        return m_settings->ReadInteger(kWindowSection, key, kNoValue);
    };
    const int left = value("Left"), top = value("Top"), width = value("Width"),
              height = value("Height");
    // A value the settings do not hold, or that no screen comes near, leaves
    // the first-start place, before any arithmetic on it could overflow.
    const auto plausible = [](int coordinate) {
        return coordinate > -kFarthestCoordinate && coordinate < kFarthestCoordinate;
    };
    if (plausible(left) && plausible(top) && plausible(width) && plausible(height) &&
        width >= minimumWidth() && height >= minimumHeight()) {
        const QRect place(left, top, width, height);
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) {
                return screen->availableGeometry().contains(place);
            })) {
            setGeometry(place);
        }
    }
    if (value("Maximized") == 1) setWindowState(windowState() | Qt::WindowMaximized);
}

// Maximized, the window leaves the place last saved as it is, for when it is restored.
// The place is the window's inside, without the frame: that is what a window
// not yet shown is placed by, its frame still unknown, so a place kept with
// the frame would creep by the frame's size at every start.
void MainWindow::saveWindowPlace() {
    const bool maximized = isMaximized();
    m_settings->WriteInteger(kWindowSection, "Maximized", maximized ? 1 : 0);
    if (maximized) return;
    // The locator opens only when asked for: the window is kept as the tree alone needs it.
    const int locatorShare = this->locatorShare();
    const bool locatorOnTheLeft =
        locatorShare > 0 && dockWidgetArea(m_locator) == Qt::LeftDockWidgetArea;
    const QRect place = geometry();
    m_settings->WriteInteger(kWindowSection, "Left",
                             place.x() + (locatorOnTheLeft ? locatorShare : 0));
    m_settings->WriteInteger(kWindowSection, "Top", place.y());
    m_settings->WriteInteger(kWindowSection, "Width", place.width() - locatorShare);
    m_settings->WriteInteger(kWindowSection, "Height", place.height());
}

// A file given to open replaces the last one; the remembered node is selected
// only in the remembered file itself. When the file cannot be opened, its
// error is shown and the last file opens as if none had been given.
void MainWindow::openFirstFile() {
    const core::FileState remembered = m_fileState;
    if (!m_fileToOpen.empty()) {
        // Absolute, as the settings keep it; as given when the working folder is gone.
        std::error_code noFolder;
        std::string fileToOpen = std::filesystem::absolute(m_fileToOpen, noFolder).string();
        if (noFolder) fileToOpen = m_fileToOpen;
        const bool rememberedFile = core::SameFile(fileToOpen, remembered.CurrentFile);
        if (!rememberedFile) m_fileState.SelectedPosition = 0;
        try {
            loadTreeFile(fileToOpen);
            return;
        } catch (const std::exception& e) {
            showStartFileError(e);
        }
        if (rememberedFile) return;
        m_fileState = remembered;
    }
    runCommand([this] {
        if (fileExists(m_fileState.CurrentFile)) loadTreeFile(m_fileState.CurrentFile);
    });
}

// Before the last file opens in its place, the box names the file that did not.
void MainWindow::showStartFileError(const std::exception& e) {
    const QString prefix = fileNameText(m_fileToOpen) + QString::fromUtf8("：");
    // The file is named in front, not again at the end.
    if (const auto* error = dynamic_cast<const core::Error*>(&e))
        showException(std::runtime_error(std::string(error->WithoutFileName())), prefix);
    else
        showException(e, prefix);
}

void MainWindow::saveSession() {
    if (m_sessionSaved || !m_settings) return;
    m_sessionSaved = true;
    runCommand([this] {
        saveWindowPlace();
        core::WriteSettings(*m_settings, m_tree, m_fileState);
    });
    m_settings.reset();
}

QString MainWindow::lastFolder(const char* section) const {
    return fileNameText(setting(section, kLastFolderKey));
}

void MainWindow::keepLastFolder(const char* section, const QString& folder) {
    keepSetting(section, kLastFolderKey, fileNameBytes(folder));
}

std::string MainWindow::setting(const char* section, const char* key) const {
    return m_settings ? m_settings->ReadString(section, key, "") : std::string();
}

void MainWindow::keepSetting(const char* section, const char* key, const std::string& value) {
    if (m_settings) m_settings->WriteString(section, key, value);
}
