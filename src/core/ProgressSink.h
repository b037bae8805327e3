#pragma once

#include <functional>
#include <string_view>

namespace core {

// What a long operation tells the progress window: shown with a maximum,
// advanced by a step per item with the item's name, hidden at the end.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    virtual void Start(int maximum) = 0;
    virtual void Advance(int step, std::string_view itemText) = 0;
    virtual void Finish() = 0;
    // Work with no per-item progress (compressing, writing), between Start
    // and Finish; its exceptions reach the caller. The work must touch nothing
    // the caller's thread uses meanwhile: a window runs it on a thread of its
    // own so that it keeps painting. Here it simply runs.
    virtual void RunBusy(const std::function<void()>& work) { work(); }
};

class NoProgress : public ProgressSink {
  public:
    void Start(int) override {}
    void Advance(int, std::string_view) override {}
    void Finish() override {}
};

// Keeps the progress window up for one operation and hides it again however
// the operation ends, so a failure never leaves it standing on top.
class ProgressScope {
  public:
    ProgressScope(ProgressSink& sink, int maximum) : m_sink(sink) { m_sink.Start(maximum); }
    ~ProgressScope() { m_sink.Finish(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void Advance(int step, std::string_view itemText) { m_sink.Advance(step, itemText); }
    void RunBusy(const std::function<void()>& work) { m_sink.RunBusy(work); }

  private:
    ProgressSink& m_sink;
};

}  // namespace core
