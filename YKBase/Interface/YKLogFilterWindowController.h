#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

class QWidget;

/// The window for editing the log filters by hand. A shell: it shows its window, but its filter operations
/// change nothing; the log takes its filters from the command line and the environment only.
class YKLogFilterWindowController : public QObject {
    Q_OBJECT
public:
    explicit YKLogFilterWindowController(QObject* parent = nullptr);
    ~YKLogFilterWindowController() override;

    static QString windowNibName() { return QStringLiteral("YKLogFilterWindow"); }
    /// Builds the window on the first call, then shows and raises it.
    void showWindow();
    QWidget* window() const { return window_; }

    /// No filters: always empty.
    QVariantList filters() const { return {}; }
    /// Only logs, at the verbose level, the array it was given.
    void setFilters(const QVariantList& filters);
    void insertFilters(const QVariantList&, const std::vector<int>&) {}
    void removeFiltersAtIndexes(const std::vector<int>&) {}
    bool usesFilters() const { return false; }
    void setUsesFilters(bool) {}
    void addNewFilter() {}
    void updateFilters() { updateLogFilters(); }
    /// Also called when a filter's name changes; changes nothing.
    void updateLogFilters() {}

private:
    QPointer<QWidget> window_;
    QVariantList filters_; // kept empty: nothing reads or changes it
};
