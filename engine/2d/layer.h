#pragma once
// A full-screen node that groups the contents of a scene. It is placed by its
// lower-left corner and is as large as the Director's window.

#include "2d/node.h"

namespace cocos2d {

class Layer : public Node {
public:
    static Layer* create();

    bool init() override;
    std::string getDescription() const override;

protected:
    Layer();
    ~Layer() override;
};

} // namespace cocos2d
