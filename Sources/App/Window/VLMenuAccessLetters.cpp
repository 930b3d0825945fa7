/*
 * Reads, strips and assigns the "&" marks that give menu entries their access letters. Assigning
 * makes two passes over a menu: the first collects the letters already present, the second marks
 * the remaining entries one at a time and adds each new letter to the same set, so later entries
 * avoid it.
 */
#include "VLMenuAccessLetters.h"

#include <QAction>
#include <QMenu>
#include <QSet>

QChar VLAccessLetter(const QString& title) {
    // Stopping one short of the end means a lone "&" as the last character marks nothing.
    for (qsizetype at = 0; at + 1 < title.size(); ++at) {
        if (title[at] != u'&')
            continue;
        if (title[at + 1] != u'&')
            return title[at + 1].toLower();
        ++at; // "&&" shows an ampersand
    }
    return {};
}

QString VLMenuTitleOf(const QString& text) {
    QString title = text;
    return title.replace(u'&', QStringLiteral("&&"));
}

QString VLTextWithoutAccessLetter(const QString& title) {
    QString plain;
    plain.reserve(title.size());
    for (qsizetype at = 0; at < title.size(); ++at) {
        if (title[at] == u'&' && at + 1 < title.size())
            ++at; // the mark goes; of "&&" one ampersand stays
        plain += title[at];
    }
    return plain;
}

namespace {

/// Where in `title` a free letter is best marked, or -1.
qsizetype placeForLetter(const QString& title, const QSet<QChar>& used) {
    // With "o" used, "Open Recent" gives 5, the R that starts a word; with "r" used too, it gives
    // 1, the p.
    auto isFree = [&](qsizetype at) { return title[at].isLetterOrNumber() && !used.contains(title[at].toLower()); };
    for (qsizetype at = 0; at < title.size(); ++at)
        if (isFree(at) && (at == 0 || !title[at - 1].isLetterOrNumber()))
            return at;
    for (qsizetype at = 0; at < title.size(); ++at)
        if (isFree(at))
            return at;
    return -1;
}

} // namespace

void VLGiveAccessLetters(QMenu& menu) {
    QSet<QChar> used;
    for (const QAction* action : menu.actions())
        if (const QChar letter = VLAccessLetter(action->text()); !letter.isNull())
            used.insert(letter);
    for (QAction* action : menu.actions()) {
        const QString title = action->text();
        if (action->isSeparator() || title.isEmpty() || !VLAccessLetter(title).isNull())
            continue;
        QString marked;
        if (const qsizetype at = placeForLetter(title, used); at >= 0) {
            marked = title;
            marked.insert(at, u'&');
        } else {
            // The loop ends once `marked` is filled: with 1 used and 2 free, "---" becomes "&2
            // ---".
            for (char digit = '1'; marked.isEmpty() && digit <= '9'; ++digit)
                if (!used.contains(QChar(digit)))
                    marked = QStringLiteral("&") + QChar(digit) + u' ' + title;
        }
        if (marked.isEmpty())
            continue; // more entries than letters and digits: the rest are reached with the arrow keys
        // Read back from the marked title, so the set holds lower case like the first pass.
        used.insert(VLAccessLetter(marked));
        action->setText(marked);
    }
}
