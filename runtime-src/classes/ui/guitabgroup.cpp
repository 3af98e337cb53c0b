#include "ui/guitabgroup.h"

#include <algorithm>

#include "core/systemutil.h"
#include "ui/button.h"

using cocos2d::Node;
using cocos2d::Ref;
using cocos2d::ui::Button;
using cocos2d::ui::Widget;

GuiTabGroup* GuiTabGroup::create()
{
    auto* group = new GuiTabGroup();
    if (!group->init()) {
        delete group;
        return nullptr;
    }
    group->autorelease();
    return group;
}

GuiTabGroup::~GuiTabGroup()
{
    // The children may live on (a script keeps them); their handler must not
    // reach this group any more.
    for (Widget* tab : _handledTabs) tab->addTouchEventListener(nullptr);
}

void GuiTabGroup::addChild(Node* child)
{
    if (!child) {
        cocos2d::log("GuiTabGroup::addChild: child is null, nothing added");
        return;
    }
    const bool free = child->getParent() == nullptr;
    Widget::addChild(child);
    // Only a child the group really took gets the handler (the engine refuses
    // one that has a parent, this group included).
    auto* widget = dynamic_cast<Widget*>(child);
    if (!widget || !free || child->getParent() != this) return;
    widget->addTouchEventListener([this](Ref* sender, TouchEventType type) { onTabTouched(sender, type); });
    _handledTabs.push_back(widget);
}

void GuiTabGroup::removeChild(Node* child, bool cleanup)
{
    if (child && child->getParent() == this) dropTabHandler(child);
    Widget::removeChild(child, cleanup);
}

void GuiTabGroup::removeAllChildrenWithCleanup(bool cleanup)
{
    for (Widget* tab : _handledTabs) tab->addTouchEventListener(nullptr);
    _handledTabs.clear();
    Widget::removeAllChildrenWithCleanup(cleanup);
}

void GuiTabGroup::dropTabHandler(Node* child)
{
    auto at = std::find(_handledTabs.begin(), _handledTabs.end(), child);
    if (at == _handledTabs.end()) return;
    (*at)->addTouchEventListener(nullptr);
    _handledTabs.erase(at);
}

void GuiTabGroup::addTabEventListener(const TabListener& listener) { _tabListener = listener; }

void GuiTabGroup::setTextColor(const std::string& normal, const std::string& selected)
{
    _normalTextColor = SystemUtil::getColorByHex(normal);
    _selectedTextColor = SystemUtil::getColorByHex(selected);
}

void GuiTabGroup::onTabTouched(Ref* sender, TouchEventType type)
{
    if (type != TouchEventType::ENDED) return;
    // The listener may remove tabs, replace itself or drop the group: the walk
    // keeps the group, a copy of the child list and a copy of the listener.
    retain();
    const cocos2d::Vector<Node*> children = getChildren();
    for (Node* child : children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (!widget || widget->getParent() != this) continue;
        auto* button = dynamic_cast<Button*>(widget);
        if (widget == sender) {
            widget->setBrightStyle(BrightStyle::HIGHLIGHT);
            if (_tabListener) {
                const TabListener listener = _tabListener;
                listener(widget);
            }
            if (button) button->setTitleColor(_selectedTextColor);
        } else {
            widget->setBrightStyle(BrightStyle::NORMAL);
            if (button) button->setTitleColor(_normalTextColor);
        }
    }
    release();
}
