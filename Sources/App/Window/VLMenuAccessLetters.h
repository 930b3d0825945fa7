#pragma once
#include <QChar>
#include <QString>

class QMenu;

/// The access letter of a menu title (the character after a lone "&", in lower case), or a null character.
QChar VLAccessLetter(const QString& title);
/// `text` (a file's name, say) as a menu title that shows it as it is: each "&" doubled.
QString VLMenuTitleOf(const QString& text);
/// A menu title as it reads: without its access letter's mark ("&&", an ampersand shown, becomes "&").
QString VLTextWithoutAccessLetter(const QString& title);
/// Gives every entry of `menu` without an access letter one that no other entry of it has: the first letter of a
/// word where one is free, else any free letter or digit of its title, else a free digit put before it. For
/// menus whose titles come from outside the string tables (documents, examples); the tables carry the letters
/// of the fixed entries.
void VLGiveAccessLetters(QMenu& menu);
