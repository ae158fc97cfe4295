#include "app/CKodeonView.h"

#include "app/KodeonPage.h"
#include "app/PaneKeyInterceptor.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace kodeon {

CKodeonView::CKodeonView(QWidget* parent) : QWebEngineView(parent) {
    // An off-the-record profile of our own: nothing written to disk, each instance on its own, no
    // history or cookies outliving the program.
    profile_ = new QWebEngineProfile(this);
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineSettings* settings = profile_->settings();
    // Schemes the browser does not show itself are opened by the desktop only after a click, and the page
    // lets only mailto:, tel: and sms: through (KodeonPage).
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    page_ = new KodeonPage(profile_, this);
    setPage(page_);
}

CKodeonView::~CKodeonView() {
    // The page must go before its profile.
    setPage(nullptr);
    delete page_;
    page_ = nullptr;
}

void CKodeonView::navigate(const QUrl& url) {
    if (!url.isValid() || KodeonPage::isRefusedScheme(url)) {
        return;
    }
    page_->load(url);
}

void CKodeonView::openStartPage(const QUrl& url) {
    // The start page is not kept in the cache: the service marks it no-store, and a fresh load is asked
    // for here as well.
    page_->triggerAction(QWebEnginePage::Stop);
    navigate(url);
}

void CKodeonView::setServiceKey(const QString& serviceHost, const QByteArray& header, const QByteArray& key) {
    // A child of the profile: it lives as long as the profile uses it.
    profile_->setUrlRequestInterceptor(new PaneKeyInterceptor(serviceHost, header, key, profile_));
}

void CKodeonView::setLogNavigation(bool on) {
    page_->setLogNavigation(on);
}

} // namespace kodeon
