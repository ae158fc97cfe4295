#pragma once
// The browser pane: a web view on the program's own profile, which keeps nothing on disk, hands no
// unknown URL scheme to the desktop, lets no local page read file URLs and runs no plug-ins. Its page
// refuses file:, javascript: and data: navigation (KodeonPage).
//
// User-interface thread only. The view owns its page and its profile (the profile outlives the page).

#include <QWebEngineView>

namespace kodeon {

class KodeonPage;

class CKodeonView : public QWebEngineView {
    Q_OBJECT
public:
    explicit CKodeonView(QWidget* parent = nullptr);
    ~CKodeonView() override;

    // Starts navigation to the address (Navigate with no flags). A refused scheme is not loaded.
    void navigate(const QUrl& url);
    // The first page: the service's start page.
    void openStartPage(const QUrl& url);

    KodeonPage* kodeonPage() const { return page_; }
    // The built-in service's address ("127.0.0.1:PORT") and the key its requests carry in `header`
    // (PaneKeyInterceptor). Set once, before the first page.
    void setServiceKey(const QString& serviceHost, const QByteArray& header, const QByteArray& key);
    void setLogNavigation(bool on);

private:
    QWebEngineProfile* profile_ = nullptr;
    KodeonPage* page_ = nullptr;
};

} // namespace kodeon
