// RecordLevelControl: the record gain stage behind the recorder. Level 0..1,
// 0.5 passes the input unchanged, 0 attenuates to 0.05, 1 amplifies tenfold.
#pragma once

#include <memory>

#include "audio/stream.h"

namespace audio {

// The gain strategy behind a RecordLevelControl.
class RecordLevelControlImpl {
  public:
    virtual ~RecordLevelControlImpl() = default;
    virtual double get_level() const = 0;
    virtual void set_level(double level) = 0;
    // The gained block; the default passes the input on (sharing its bytes).
    virtual PCMData process(const PCMData& block) { return block; }
};

// Software gain computed on the samples, saturating at the sample range.
class RecordLevelControlSoft : public RecordLevelControlImpl {
  public:
    double get_level() const override { return level; }
    // Stores the level as given (callers pass 0..1); a non-finite value is ignored,
    // since the level may come from the settings file.
    void set_level(double level) override;
    PCMData process(const PCMData& block) override;

  private:
    double level = 0.5;
};

class RecordLevelControl : public Processor<PCMData, PCMData> {
  public:
    // Starts at level 0.5 (unity) with the software strategy.
    RecordLevelControl();
    ~RecordLevelControl() override;

    // The level, under the stage mutex. Any thread.
    double get_level();
    // Sets the level under the stage mutex, so it never changes inside a block. Any thread.
    void set_level(double level);

    PCMData process(const PCMData& block) override;

  private:
    std::unique_ptr<RecordLevelControlImpl> impl;
};

}  // namespace audio
