#pragma once

// Thread starts that fail as under a small process limit: every thread of the process (the
// program's std::threads and QThreads, Qt's own pools) starts through pthread_create, which the
// test binaries that link ThreadStarts.cpp define themselves (ahead of the C library's, whose
// function they call). While a ThreadStarts::Limit lives, its first `allowed` starts go through
// and every later one fails with EAGAIN, as pthread_create fails when no thread is left.

namespace ThreadStarts {

class Limit
{
public:
    explicit Limit(int allowed);
    // Lets every start through again.
    ~Limit();
    Limit(const Limit&) = delete;
    Limit& operator=(const Limit&) = delete;

    // The starts refused so far.
    int refused() const;
    // The starts let through so far.
    int started() const;
};

} // namespace ThreadStarts
