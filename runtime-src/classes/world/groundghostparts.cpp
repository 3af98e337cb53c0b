/*
 * Ties a sprite or a touch to one map cell and keeps no state of its own. Both cell functions take
 * the corner from NetClient's conversion: placing uses it directly as root's position, while the
 * touch test first takes it through the map's layer to world space.
 */
#include "world/groundghostparts.h"

#include "core/systemutil.h"
#include "net/netclient.h"
#include "world/pixesmap.h"

void GroundGhostParts::placeAtCell(cocos2d::Node* root, unsigned x, unsigned y)
{
    NetClient* client = NetClient::getInstance();
    const cocos2d::Vec2 corner = client->logicPosToPixesPos(x, y);
    if (!root || corner == cocos2d::Vec2::ZERO || !client->getMap()) return;
    root->setPosition(corner);
    // The depth is read back from the position just set, so setPosition has to come first.
    root->setLocalZOrder(client->getMap()->depthAt(root->getPositionY()));
}

bool GroundGhostParts::touchesCell(const cocos2d::Vec2& point, unsigned x, unsigned y)
{
    NetClient* client = NetClient::getInstance();
    PixesMap* map = client->getMap();
    if (!map || !map->getLayer()) return false;
    const cocos2d::Vec2 corner = map->getLayer()->convertToWorldSpace(client->logicPosToPixesPos(x, y));
    // The corner is the cell's top edge and y grows upward, so the rectangle starts one cell
    // height lower: a corner at (96, 200) covers x 96 to 144 and y 168 to 200.
    const cocos2d::Rect cell(corner.x, corner.y - float(PixesMap::CELL_HEIGHT), float(PixesMap::CELL_WIDTH),
                             float(PixesMap::CELL_HEIGHT));
    return cell.containsPoint(point);
}

cocos2d::Label* GroundGhostParts::makeNameLabel(float fontSize)
{
    cocos2d::Label* label = cocos2d::Label::create("", SystemUtil::defaultFont, fontSize, cocos2d::Size::ZERO,
                                                   cocos2d::TextHAlignment::LEFT, cocos2d::TextVAlignment::TOP);
    if (!label) return nullptr;
    label->enableOutline(cocos2d::Color4B(24, 19, 11, 255), 1);
    label->setAnchorPoint(cocos2d::Vec2::ANCHOR_MIDDLE);
    return label;
}
