// The text tables under biz/ from the resource server: action, effect, sound,
// the id sets and the offset file, each parsed from the same input, then the
// records read back.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "assets/binmanager.h"
#include "cocos2d.h"
#include "core/systemutil.h"
#include "fuzzsupport.h"

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cocos2d::Log::setConsoleEcho(false);
    const std::string text(reinterpret_cast<const char*>(data), size);

    BinManager bins;
    bins.loadEffectText(text, false);
    bins.loadEffectText(text, true);
    bins.loadSoundText(text);
    bins.loadIdSetText(text, bins.simpleSet());
    bins.loadDiffText(3, text);

    // Ids that the lines could name, read back.
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        const int id = SystemUtil::stringToInt(text.substr(lineStart, 32));
        if (EffectInfo* info = bins.getEffectInfo(id)) {
            require(info->id == id);
            for (int16_t step : info->frameSteps) (void)step;
            (void)info->soundName.size();
        }
        (void)bins.getActionInfo(unsigned(id));
        (void)bins.getChangeOffset(3, id);
        (void)bins.isSimpleFile(id);
        const size_t next = text.find('\n', lineStart);
        if (next == std::string::npos) break;
        lineStart = next + 1;
    }
    return 0;
}
