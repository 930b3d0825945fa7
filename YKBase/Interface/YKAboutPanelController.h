#pragma once
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QEventLoop;
class QPushButton;
class QTextBrowser;
class QTimer;

/// The about panel's picture: a click on it ends the panel's modal run.
class YKAboutIV : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

/// The about panel: a borderless window with the application icon, its version and the credits (the main
/// bundle's "Credits.html"). `showWindow` runs it modally until the user dismisses it: a click anywhere on it
/// (its scroll bar and page buttons do their own work), Escape, Return or Enter, or a request to close it; then it
/// fades out over a third of a second and is kept, hidden, for the next showing.
class YKAboutPanelController : public QObject {
    Q_OBJECT
public:
    enum class Page { first, second };

    explicit YKAboutPanelController(QObject* parent = nullptr);
    ~YKAboutPanelController() override;

    /// The application's name, a space and its marketing version.
    static QString versionString();
    /// "(build <build version>)".
    static QString buildVersionString();

    /// Builds the panel on the first call, then shows it and runs it modally; returns when the modal run ends,
    /// with the fade started.
    void showWindow();
    /// One step of the fade: the opacity falls by 0.2; once it reaches 0 the panel is hidden and made opaque again.
    void fade();

    /// The address a page button opens; a button without an address is hidden.
    void setPageAddress(Page page, const QUrl& address);
    void showPage(Page page) const;

    QWidget* window() const { return window_; }
    YKAboutIV* iconView() const { return iconView_; }
    QLabel* versionField() const { return versionTF_; }
    QTextBrowser* textView() const { return aboutTextView_; }
    QPushButton* pageButton(Page page) const;
    bool isFading() const;
    double alpha() const { return alpha_; }
    /// Time between two steps of the fade (50 ms); tests that step the fade themselves make it long.
    void setFadeInterval(int milliseconds) { fadeIntervalMs_ = milliseconds; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void endModalRun();
    /// Whether `event`, sent to `receiver` during the modal run, is one by which the user dismisses the panel.
    bool dismisses(QObject* receiver, QEvent* event) const;
    void startFade();

    QPointer<QWidget> window_;
    YKAboutIV* iconView_ = nullptr;
    QLabel* versionTF_ = nullptr;
    QTextBrowser* aboutTextView_ = nullptr;
    QPushButton* pageButtons_[2] = {nullptr, nullptr};
    QUrl pageAddresses_[2];
    QTimer* timer_ = nullptr;
    QEventLoop* modalLoop_ = nullptr;
    double alpha_ = 1.0;
    int fadeIntervalMs_;
};
