#pragma once
// A document window's menus as a user reaches them, and picture files to give a document.
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLMenuAccessLetters.h"

#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

/// The menu of the window's menu bar titled by `titleKey`; nullptr when there is none.
inline QMenu* menuNamed(VLDocumentWindowController& controller, const char* titleKey) {
    for (QAction* action : controller.window()->menuBar()->actions())
        if (action->menu() && action->text() == VLLocalizedText(titleKey))
            return action->menu();
    return nullptr;
}

/// A menu title as it reads, without its access letter's mark.
inline QString withoutAccessLetter(const QString& title) {
    return VLTextWithoutAccessLetter(title);
}

/// The first item of `menu` that reads `text` (with or without its access letter), or reads it followed by more
/// words, such as Undo followed by the step's name; nullptr when there is none.
inline QAction* itemReading(const QMenu& menu, const QString& text) {
    const QString reads = withoutAccessLetter(text);
    for (QAction* action : menu.actions()) {
        const QString title = withoutAccessLetter(action->text());
        if (title == reads || title.startsWith(reads + " "))
            return action;
    }
    return nullptr;
}

/// The item of a menu as the user sees it: the menu is opened first, so its titles and states are those shown.
/// `text` names it as it reads, with or without its access letter.
inline QAction* itemNamed(QMenu* menu, const QString& text) {
    emit menu->aboutToShow();
    return itemReading(*menu, text);
}

inline void closeMenu(QMenu* menu) { emit menu->aboutToHide(); }

/// The item `itemKey` of the menu `menuKey` as the user sees it when opening the menu, or nullptr; the menu is
/// closed again (its items answer their shortcuts then, checking for themselves whether they apply).
inline QAction* menuItem(VLDocumentWindowController& controller, const char* menuKey, const char* itemKey) {
    QMenu* menu = menuNamed(controller, menuKey);
    QAction* item = menu ? itemNamed(menu, VLLocalizedText(itemKey)) : nullptr;
    const bool enabled = item && item->isEnabled();
    if (menu)
        closeMenu(menu);
    return enabled ? item : nullptr;
}
/// Whether that item is enabled when the user opens its menu.
inline bool menuItemEnabled(VLDocumentWindowController& controller, const char* menuKey, const char* itemKey) {
    return menuItem(controller, menuKey, itemKey) != nullptr;
}
/// The title of that item as the opened menu shows it; empty while the item is disabled or not there.
inline QString shownTitle(VLDocumentWindowController& controller, const char* menuKey, const char* itemKey) {
    QAction* item = menuItem(controller, menuKey, itemKey);
    return item ? item->text() : QString();
}
/// Chooses that item as the user does; false, and nothing chosen, when it is missing or disabled.
inline bool chooseMenuItem(VLDocumentWindowController& controller, const char* menuKey, const char* itemKey) {
    QAction* item = menuItem(controller, menuKey, itemKey);
    if (item)
        item->trigger();
    return item != nullptr;
}

/// Opens the menu `titleKey` of the window's menu bar with a click on its title, as with the mouse; the open menu,
/// or nullptr when it does not open.
inline QMenu* clickMenuTitle(VLDocumentWindowController& controller, const char* titleKey) {
    QMenu* menu = menuNamed(controller, titleKey);
    if (!menu)
        return nullptr;
    QMenuBar* bar = controller.window()->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    return QTest::qWaitFor([&] { return menu->isVisible(); }) ? menu : nullptr;
}

/// Opens the menu `menuKey` with the mouse and clicks its item `itemKey`; false, and the menu closed again,
/// when the item is missing or shown disabled.
inline bool clickMenuItem(VLDocumentWindowController& controller, const char* menuKey, const char* itemKey) {
    QMenu* menu = clickMenuTitle(controller, menuKey);
    if (!menu)
        return false;
    QAction* item = itemReading(*menu, VLLocalizedText(itemKey));
    if (!item || !item->isEnabled()) {
        menu->close();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    return QTest::qWaitFor([&] { return !menu->isVisible(); });
}

/// A binary PPM of one grey: a picture the picture reader takes.
inline std::filesystem::path writeGreyPicture(const std::filesystem::path& path, int width, int height) {
    std::ofstream out(path, std::ios::binary);
    out << "P6 " << width << " " << height << " 255\n" << std::string(size_t(width) * size_t(height) * 3, char(120));
    return path;
}

/// A binary PPM whose left half is grey `left` and right half grey `right`.
inline std::filesystem::path writeTwoGreyPicture(const std::filesystem::path& path, int width, int height, char left,
                                                 char right) {
    std::string row;
    for (int x = 0; x < width; ++x)
        row.append(3, x < width / 2 ? left : right);
    std::ofstream out(path, std::ios::binary);
    out << "P6 " << width << " " << height << " 255\n";
    for (int y = 0; y < height; ++y)
        out << row;
    return path;
}

/// The public-domain face of tests/data/faces, one the face detector finds; a null image, and a failure told, when
/// the test data cannot be read.
inline QImage testFace() {
    const char* data = std::getenv("VELORA_TEST_DATA");
    const std::filesystem::path file = std::filesystem::path(data ? data : "") / "faces" / "astronaut-face.jpg";
    QImage face(QString::fromStdString(file.string()));
    EXPECT_FALSE(face.isNull()) << file;
    return face;
}
