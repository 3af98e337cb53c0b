#pragma once
// The root of a node tree the Director runs. Its content size is the
// Director's window size.

#include "2d/node.h"

namespace cocos2d {

class Scene : public Node {
public:
    static Scene* create();
    static Scene* createWithSize(const Size& size);

    bool init() override;
    virtual bool initWithSize(const Size& size);
    std::string getDescription() const override;

protected:
    Scene();
    ~Scene() override;
};

} // namespace cocos2d
