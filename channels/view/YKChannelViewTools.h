#pragma once

class QBoxLayout;
class QButtonGroup;
class QObject;

/// The three tools of a channel view as checkable buttons added to `layout`: Select, Add and Hand, their ids the
/// view's editing modes (0, 1, 2). The caller connects the group to the view.
QButtonGroup* YKChannelViewToolButtons(QBoxLayout& layout, QObject* parent);
