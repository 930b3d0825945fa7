#pragma once
// A document window's menus as a user reaches them, and a picture file to give a document.
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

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

/// The item of a menu as the user sees it: the menu is opened first, so its titles and states are those shown.
inline QAction* itemNamed(QMenu* menu, const QString& text) {
    emit menu->aboutToShow();
    for (QAction* action : menu->actions())
        if (action->text() == text || action->text().startsWith(text + " "))
            return action;
    return nullptr;
}

inline void closeMenu(QMenu* menu) { emit menu->aboutToHide(); }

/// The title of an item as the opened menu shows it; empty while the item is disabled or not there.
inline QString shownTitle(VLDocumentWindowController& controller, const char* menuKey, const char* itemKey) {
    QMenu* menu = menuNamed(controller, menuKey);
    QAction* item = menu ? itemNamed(menu, VLLocalizedText(itemKey)) : nullptr;
    const QString title = item && item->isEnabled() ? item->text() : QString();
    if (menu)
        closeMenu(menu);
    return title;
}

/// Chooses an item as the user does, which only an item shown enabled allows; false when it is not.
inline bool chooseItem(VLDocumentWindowController& controller, const char* menuKey, const char* itemKey) {
    QMenu* menu = menuNamed(controller, menuKey);
    QAction* item = menu ? itemNamed(menu, VLLocalizedText(itemKey)) : nullptr;
    const bool enabled = item && item->isEnabled();
    if (menu)
        closeMenu(menu);
    if (enabled)
        item->trigger();
    return enabled;
}

/// A binary PPM of one grey: a picture the picture reader takes.
inline std::filesystem::path writeGreyPicture(const std::filesystem::path& path, int width, int height) {
    std::ofstream out(path, std::ios::binary);
    out << "P6 " << width << " " << height << " 255\n" << std::string(size_t(width) * size_t(height) * 3, char(120));
    return path;
}
