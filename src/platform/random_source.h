#pragma once

namespace rattlebone {

// The door's random numbers: a seed and a stream of uniform values.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // The same seed gives the same stream.
    virtual void seed(float seed) = 0;
    // A seed of the system's own (its random source), so that two calls
    // never share a stream, even when they start at the same moment.
    virtual void seedFromSystem() = 0;
    // Next value in [0, 1).
    virtual float next() = 0;
};

}  // namespace rattlebone
