#pragma once
// The renderer: the draw pass hands it commands in scene order and it turns
// them into one command list per frame.
//
// Each added command's quads are written once, transformed into world space,
// at the end of one vertex array (its capacity kept from frame to frame), and
// dropped again when they lie wholly outside the visible rectangle: the
// frame's vertices, which the GL view streams into one vertex buffer.
// render() orders the commands by global z (stable: equal values keep the
// scene order, so global z 0 is the draw pass order; only a frame with other
// values moves quads) and batches consecutive quads that share program and
// blend function. A batch holds up to the texture slot limit of different
// textures; every vertex carries the slot of its texture, from which the
// program picks the sampler. So a batch breaks on a change of program or
// blend function, or when a new texture finds every slot taken, never on the
// texture alone, and painter's order is kept exactly. One batch is one draw
// call. The view then submits the batches (the GL view draws them; the
// headless view keeps them), and
// every command leaves a record (texture key, world quad, colour, opacity,
// program, blend) so that scene tests can assert on what was drawn. Lists,
// records and counters stay readable until the next clear().

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/types.h"
#include "math/rect.h"
#include "math/vec2.h"
#include "math/size.h"
#include "renderer/vertexformat.h"

namespace cocos2d {

class GLProgram;
class Node;
class QuadCommand;
class Texture2D;

class Renderer {
public:
    // What one command drew, in world (design) points.
    struct Record {
        // The texture's cache key (its full path); "" for untextured quads or
        // textures made outside the cache.
        std::string textureKey;
        Texture2D* texture = nullptr;
        GLProgram* program = nullptr;
        // The program's name in the program cache ("" when not cached).
        std::string programName;
        BlendFunc blendFunc;
        // Bounding box of the command's quads: position is its lower left.
        Vec2 position;
        Size size;
        // The first quad as drawn (world space).
        V3F_C4B_T2F_Quad quad;
        size_t quadCount = 0;
        // The owner node's displayed colour and opacity (white, 255 without one).
        Color3B color = Color3B(255, 255, 255);
        GLubyte opacity = 255;
        float globalZOrder = 0.0f;
        // Only compared, never followed: the node may be gone by the time a
        // test reads the frame's records.
        Node* owner = nullptr;
    };

    // The most textures one batch binds: the sampler slots of the sprite
    // programs. The GL view lowers the limit to the texture units its driver
    // offers (commonly 16 or more). A world frame binds the sheets of the
    // avatars' parts, their blood bars and the name and number fonts: more
    // than eight, so eight slots would break the batch at every avatar.
    static constexpr int MAX_TEXTURE_SLOTS = 16;

    // Consecutive quads drawn with one draw call.
    struct Batch {
        // The program it is drawn with: the commands' program, or the
        // default textured or plain colour one where they gave none that fits.
        GLProgram* program = nullptr;
        BlendFunc blendFunc;
        // The textures by slot (texture unit); none for untextured quads.
        Texture2D* textures[MAX_TEXTURE_SLOTS] = {};
        int textureCount = 0;
        // Every quad replaces what is below it: blend function (ONE, ZERO),
        // or an opaque texture at full vertex alpha drawn by a built-in
        // sprite program with a blend function that then keeps the source.
        // The GL view draws such a batch without blending: the same pixels
        // for less work.
        bool opaque = false;
        // Range in getVertices(), in quads.
        size_t firstQuad = 0;
        size_t quadCount = 0;
    };

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Start of a frame's draw pass: empties the list, records and counters.
    void clear();
    // Queues a command (culled, transformed and copied now).
    void addCommand(QuadCommand* command);
    // Ends the draw pass: orders and batches the commands. The view submits.
    void render();

    // The culling rectangle in world points; an empty one culls nothing.
    void setVisibleRect(const Rect& rect) { _visibleRect = rect; }
    const Rect& getVisibleRect() const { return _visibleRect; }
    // Whether a box in world points touches the visible rectangle.
    bool isVisibleInWorld(const Rect& worldBox) const;

    // The batches of the last render() and the world-space quads they index.
    const std::vector<Batch>& getBatches() const { return _batches; }
    const std::vector<V3F_C4B_T2F_Quad>& getVertices() const { return _quads; }
    // The texture slot of every vertex of getVertices(), in the same order.
    const std::vector<float>& getVertexSlots() const { return _slots; }

    // How many texture slots a batch may use, 1 to MAX_TEXTURE_SLOTS (the GL
    // view lowers it when the driver has fewer units). A rendered frame is
    // batched again at once.
    void setTextureSlotLimit(int slots);
    int getTextureSlotLimit() const { return _slotLimit; }
    const std::vector<Record>& getRecords() const { return _records; }

    // Figures of the last render(): draw calls (= batches), quads drawn,
    // commands added and commands culled.
    size_t getDrawnBatches() const { return _batches.size(); }
    size_t getDrawnQuads() const { return _drawnQuads; }
    size_t getCommandCount() const { return _commands.size(); }
    size_t getCulledCount() const { return _culled; }
    // Frames rendered since the renderer was made.
    unsigned int getRenderCount() const { return _renderCount; }

    // Keeping records costs a little per command; on by default.
    void setRecordsEnabled(bool enabled) { _recordsEnabled = enabled; }
    bool isRecordsEnabled() const { return _recordsEnabled; }

private:
    void batchCommands();
    // Puts the commands, their quads and records in global z order.
    void orderByGlobalZ();
    // Gives the batch's textures slots in the order of their kind.
    void orderSlotsByKind(Batch& batch);
    // The program a command's quads are drawn with (see Batch::program).
    GLProgram* programFor(GLProgram* program, Texture2D* texture);

    // Not retained: commands live from the scene's visit to render() right
    // after it, with no script running in between.
    struct Entry {
        Texture2D* texture;
        GLProgram* program;
        BlendFunc blendFunc;
        float globalZOrder;
        size_t firstQuad;
        size_t quadCount;
        // An opaque texture and full alpha at every corner.
        bool opaque;
    };
    bool replacesWhatIsBelow(const Entry& entry, const GLProgram* program) const;

    std::vector<Entry> _commands;
    std::vector<V3F_C4B_T2F_Quad> _quads;
    // Scratch of orderByGlobalZ, kept between frames.
    std::vector<uint32_t> _order;
    std::vector<Entry> _orderedCommands;
    std::vector<V3F_C4B_T2F_Quad> _orderedQuads;
    std::vector<Record> _orderedRecords;
    std::vector<Batch> _batches;
    std::vector<float> _slots;
    std::vector<Record> _records;
    GLProgram* _defaultProgram = nullptr;
    GLProgram* _colourProgram = nullptr;
    GLProgram* _greyProgram = nullptr;
    int _slotLimit = MAX_TEXTURE_SLOTS;
    bool _rendered = false;
    Rect _visibleRect;
    size_t _drawnQuads = 0;
    size_t _culled = 0;
    unsigned int _renderCount = 0;
    bool _recordsEnabled = true;
    bool _needsZSort = false;
};

} // namespace cocos2d
