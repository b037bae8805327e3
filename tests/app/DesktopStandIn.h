#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QString>
#include <QUrl>
#include <vector>

// Stands in for the desktop's browser, mail program and file handler:
// records every address handed over while it is installed.
class DesktopStandIn : public QObject {
    Q_OBJECT

  public:
    DesktopStandIn() {
        for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~DesktopStandIn() override {
        for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
    }

    std::vector<QString> Opened;

  public slots:
    void Open(const QUrl& url) { Opened.push_back(url.toString()); }

  private:
    static constexpr const char* kSchemes[] = {"https", "http", "mailto", "file"};
};
