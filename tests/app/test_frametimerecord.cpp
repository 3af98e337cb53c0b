/*
 * Steps a headless Director frame by frame while a FrameTimeRecord is alive, then parses the text
 * file it left and compares it with the Director's frame counter. The file is read back after the
 * record's unique_ptr has left its scope, so the lines are looked at once the record has ended.
 * Both tests build their Director through the same helper and destroy it at the end, because it is
 * a singleton that would otherwise carry over.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "cocos2d.h"
#include "launcher/frametimerecord.h"
#include "logcapture.h"

using namespace cocos2d;

namespace {

struct Line {
    unsigned long frame;
    double end, wall, cpu;
};

// The record's frame lines; the header must come first.
std::vector<Line> readLines(const std::string& path, std::string& header)
{
    std::istringstream in(testsupport::readFile(path));
    std::getline(in, header);
    std::vector<Line> lines;
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        Line line{};
        std::string rest;
        // A failed extraction makes the later ones fail too, so this catches a line with fewer
        // than four fields, and the extra read below catches a fifth. A bad line is reported but
        // still stored, so the line count stays true.
        EXPECT_TRUE(fields >> line.frame >> line.end >> line.wall >> line.cpu) << text;
        EXPECT_FALSE(fields >> rest) << "four fields a line: " << text;
        lines.push_back(line);
    }
    return lines;
}

Director* headlessDirector()
{
    Director::destroyInstance();
    Director* director = Director::getInstance();
    director->setOpenGLView(GLViewHeadless::createWithRect("record", Rect(0, 0, 320, 240)));
    director->runWithScene(Scene::create());
    return director;
}

TEST(FrameTimeRecord, OneLinePerDrawnFrameUntilTheRecordGoes)
{
    AppTempDir dir;
    const std::string path = dir.path() + "frames.txt";
    Director* director = headlessDirector();
    director->stepFrame(0.0f);
    // Taken after one frame without a record, so the first recorded line must carry this number:
    // if it is 1, the three lines must read 1, 2 and 3.
    const unsigned int before = director->getTotalFrames();
    {
        std::unique_ptr<FrameTimeRecord> record = FrameTimeRecord::start(path);
        ASSERT_NE(record, nullptr);
        for (int i = 0; i < 3; ++i) director->stepFrame(1.0f / 60.0f);
        EXPECT_EQ(record->getFrames(), 3);
    }
    // Frames after the record went write nothing (and find no dead listener).
    director->stepFrame(1.0f / 60.0f);

    std::string header;
    const std::vector<Line> lines = readLines(path, header);
    EXPECT_EQ(header.rfind("# frame ", 0), 0u) << header;
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        // The number a script reads with getTotalFrames while the frame runs.
        EXPECT_EQ(lines[i].frame, before + i);
        EXPECT_GE(lines[i].wall, 0.0);
        EXPECT_GE(lines[i].cpu, 0.0);
        if (i > 0) {
            EXPECT_GE(lines[i].end, lines[i - 1].end);
            // The period of a frame is the time between two ends.
            EXPECT_NEAR(lines[i].wall, lines[i].end - lines[i - 1].end, 0.002);
        }
    }
    Director::destroyInstance();
}

TEST(FrameTimeRecord, AFileThatCannotBeWrittenIsALoggedRefusal)
{
    AppTempDir dir;
    headlessDirector();
    testsupport::LogCapture log;
    // The first path lies in a folder that does not exist, the second is empty. Both must give
    // null instead of a record.
    for (const std::string& path : {dir.path() + "no/such/folder/frames.txt", std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FrameTimeRecord::start(path), nullptr);
    }
    EXPECT_TRUE(log.contains("FrameTimeRecord::start: cannot write"));
    Director::getInstance()->stepFrame(1.0f / 60.0f);
    Director::destroyInstance();
}

} // namespace
