#pragma once

namespace rattlebone {

// The door's random numbers: a seed and a stream of uniform values.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual void seed(float seed) = 0;
    // Next value in [0, 1).
    virtual float next() = 0;
};

}  // namespace rattlebone
