#pragma once
// A row of mutually exclusive tabs: the widgets added to the group with the
// one-argument addChild. Releasing a touch on one of them highlights it,
// shows every other widget child normal, switches button titles between the
// selected and the normal colour, and tells the tab listener which child was
// chosen. The tabs are the group's own children, in child order.

#include <functional>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "ui/widget.h"

class GuiTabGroup : public cocos2d::ui::Widget {
public:
    using TabListener = std::function<void(cocos2d::Ref*)>;

    // A new group, autoreleased; null when the widget cannot be initialised.
    static GuiTabGroup* create();
    GuiTabGroup() = default;

    // A widget child becomes a tab: the group's handler replaces its
    // touch-event listener. A null child is refused with a log line. The other
    // forms (z order, tag, name) add without a handler: such a child is
    // restyled with the others but selects nothing.
    using cocos2d::ui::Widget::addChild;
    void addChild(cocos2d::Node* child) override;
    // A tab that leaves the group, or outlives it, loses the group's handler:
    // the handler does not hold the group.
    void removeChild(cocos2d::Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // Replaces the tab listener (called with the chosen widget).
    void addTabEventListener(const TabListener& listener);
    // "0xRRGGBB" texts, read by SystemUtil::getColorByHex (white for anything
    // else). Buttons already in the group keep their colour until the next touch.
    void setTextColor(const std::string& normal, const std::string& selected);

protected:
    ~GuiTabGroup() override;

    // The handler of every tab: acts when a touch ends on one.
    void onTabTouched(cocos2d::Ref* sender, TouchEventType type);

private:
    void dropTabHandler(cocos2d::Node* child);

    TabListener _tabListener;
    cocos2d::Color3B _normalTextColor{115, 95, 85};
    cocos2d::Color3B _selectedTextColor{210, 180, 140};
    // Children that carry the group's handler (held as children, not here).
    std::vector<cocos2d::ui::Widget*> _handledTabs;
};
