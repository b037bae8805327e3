/*
 * Checks that opening an empty address shows one notice and hands nothing to the desktop, and that
 * the built-in web and mail addresses lie under domains reserved for examples.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QUrl>
#include <set>

#include "DesktopStandIn.h"
#include "ScriptedDialogs.h"
#include "WindowFixture.h"
#include "app/DesktopLinks.h"

using namespace testing_support;

namespace {

TEST(LinksTest, EmptyValuesShowANoticeAndOpenNothing) {
    // The handlers must be in place before the calls, so that an address wrongly opened is
    // recorded here instead of starting a real browser.
    DesktopStandIn desktop;
    for (void (*open)(Dialogs&, const QString&) : {&openLink, &openMail}) {
        ScriptedDialogs dialogs;
        open(dialogs, QString());
        ASSERT_EQ(1u, dialogs.Messages.size());
        EXPECT_EQ(Q("是空的"), dialogs.Messages[0].Text);
        EXPECT_EQ("^^", dialogs.Messages[0].Caption);
    }
    EXPECT_TRUE(desktop.Opened.empty());
}

TEST(LinksTest, AddressesAreUnderReservedExampleDomains) {
    const std::set<QString> reserved = {"example.com", "example.org", "example.net"};
    auto isReserved = [&](const QString& host) {
        const QString domain = host.section('.', -2);
        return reserved.count(domain) > 0 || host.endsWith(".example");
    };
    for (const char* url : {kHomePageUrl, kSecondSiteUrl}) {
        const QUrl parsed(url);
        EXPECT_TRUE(parsed.isValid()) << url;
        EXPECT_EQ("https", parsed.scheme()) << url;
        EXPECT_TRUE(isReserved(parsed.host())) << url;
    }
    const QString mail = kContactMail;
    EXPECT_EQ(1, mail.count('@'));
    EXPECT_TRUE(isReserved(mail.section('@', 1))) << kContactMail;
}

}  // namespace
