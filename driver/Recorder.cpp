#include "driver/Recorder.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "engine/runtime/Director.h"

using namespace engine;

namespace {

// The longest wait one line holds, in frames of 1/60 s (the script takes at most an hour).
constexpr std::uint64_t kLongestWait = 3600 * 60;
// A second of frames.
constexpr std::uint64_t kSecond = 60;

std::string number(float v) {
    char text[32];
    // Enough digits for the same float to be read back.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

bool takesAFrame(GameInput::Kind kind) {
    switch (kind) {
        case GameInput::Kind::Down:
        case GameInput::Kind::Move:
        case GameInput::Kind::Up:
        case GameInput::Kind::Cancel:
        case GameInput::Kind::KeyBack:
            return true;
        default:
            return false;
    }
}

}  // namespace

ScriptRecorder::ScriptRecorder(GameDriver& driver, const std::string& path,
                               const std::string& header)
    : driver_(driver), out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_) {
        throw std::runtime_error("cannot write the recording '" + path + "'");
    }
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);) {
        out_ << "# " << line << '\n';
    }
    written_ = director().getFrameCount();
    // The connection as it stands, so that the recording replays the same without options.
    write(driver_.isOnline() ? "online on" : "online off", driver_.time());
    driver_.setInputObserver([this](const GameInput& input) { record(input); });
}

ScriptRecorder::~ScriptRecorder() {
    driver_.setInputObserver({});
    finish();
}

void ScriptRecorder::frame() {
    if (director().getFrameCount() > pendingFrame_) {
        writePending(false);
    }
    if (director().getFrameCount() >= written_ + kSecond) {
        catchUp();
    }
}

void ScriptRecorder::finish() {
    // A touch in the frame the game stands at: no frame passes after it in the replay either.
    writePending(director().getFrameCount() == pendingFrame_);
    catchUp();
}

void ScriptRecorder::writePending(bool sameFrame) {
    if (pending_.empty()) {
        return;
    }
    written_ = pendingFrame_ + (sameFrame ? 0 : 1);
    pendingFrame_ = kNoFrame;
    write(pending_ + (sameFrame ? " &" : ""), pendingTime_);
    pending_.clear();
}

void ScriptRecorder::catchUp() {
    const std::uint64_t now = director().getFrameCount();
    writePending(now == pendingFrame_);
    while (now > written_) {
        const std::uint64_t n = std::min(now - written_, kLongestWait);
        char text[48];
        std::snprintf(text, sizeof text, "wait %.6f", static_cast<double>(n) / 60.0);
        written_ += n;
        write(text, driver_.time());
    }
}

void ScriptRecorder::record(const GameInput& input) {
    // What came before in this frame is written with "&" (no frame between), what came in an
    // earlier one with the frame it took, then the frames since.
    catchUp();
    std::string command;
    const auto touch = [&input](const char* name) {
        std::string c = std::string(name) + " " + number(input.at.x) + " " + number(input.at.y);
        // Touch 0 is the script's default finger.
        if (input.id != 0) {
            c += ' ';
            c += std::to_string(input.id);
        }
        return c;
    };
    switch (input.kind) {
        case GameInput::Kind::Down:
            command = touch("down");
            break;
        case GameInput::Kind::Move:
            command = touch("move");
            break;
        case GameInput::Kind::Up:
            command = touch("up");
            break;
        case GameInput::Kind::Cancel:
            command = touch("cancel");
            break;
        case GameInput::Kind::KeyBack:
            command = "key back";
            break;
        case GameInput::Kind::HostBack:
            command = "hostback";
            break;
        case GameInput::Kind::Background:
            command = "background";
            break;
        case GameInput::Kind::Foreground:
            command = "foreground";
            break;
        case GameInput::Kind::Online:
            command = input.on ? "online on" : "online off";
            break;
    }
    if (takesAFrame(input.kind)) {
        // In the replay a frame passes after it, unless more input comes in this frame: it
        // waits to be written until that is known.
        pending_ = std::move(command);
        pendingFrame_ = director().getFrameCount();
        pendingTime_ = driver_.time();
    } else {
        write(command, driver_.time());
    }
}

void ScriptRecorder::write(const std::string& command, double at) {
    char time[48];
    std::snprintf(time, sizeof time, "%.3f", at);
    out_ << command << "  # " << time << " s\n" << std::flush;
}

void QueuedInput::touch(GameInput::Kind phase, Vec2 pixel, int id) {
    const Vec2 at = director().getView().viewToDesign(pixel);
    // Moves come faster than frames: a move still waiting gives way to the next, as a touch
    // screen reports one place a frame.
    if (phase == GameInput::Kind::Move && !pending_.empty() &&
        pending_.back().kind == GameInput::Kind::Move && pending_.back().id == id) {
        pending_.back().at = at;
        return;
    }
    pending_.push_back({phase, at, id, false});
}

void QueuedInput::keyBack() {
    pending_.push_back({GameInput::Kind::KeyBack, {}, 0, false});
}

void QueuedInput::background() {
    pending_.push_back({GameInput::Kind::Background, {}, 0, false});
}

void QueuedInput::foreground() {
    pending_.push_back({GameInput::Kind::Foreground, {}, 0, false});
}

void QueuedInput::setOnline(bool online) {
    pending_.push_back({GameInput::Kind::Online, {}, 0, online});
}

void QueuedInput::deliver() {
    while (!pending_.empty()) {
        const GameInput input = pending_.front();
        pending_.pop_front();
        switch (input.kind) {
            case GameInput::Kind::KeyBack:
                driver_.sendKeyBack();
                return;
            case GameInput::Kind::Background:
                driver_.background();
                break;
            case GameInput::Kind::Foreground:
                driver_.foreground();
                break;
            case GameInput::Kind::Online:
                driver_.setOnline(input.on);
                break;
            case GameInput::Kind::HostBack:
                driver_.hostBack();
                break;
            default:
                driver_.sendTouch(input.kind, input.at, input.id);
                return;
        }
    }
}
