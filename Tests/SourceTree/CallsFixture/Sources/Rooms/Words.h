#pragma once

#include <QObject>

#include <filesystem>
#include <string>
#include <vector>

namespace corvane {

// Names that are no calls: each member below is named only so, and nothing calls it.

// A parameter of the constructor's declaration and definition shares the member's name.
class Gauge {
public:
    explicit Gauge(int latency);
    int latency() const;

private:
    int latency_;
};

// An enumerator shares the name of a function that makes one.
class Reason {
public:
    enum class Kind { launch, requested };

    static Reason launch();
    static Reason requested();

private:
    explicit Reason(Kind kind);

    Kind kind_;
};

// A field of one type and a function of another share a name.
struct Stamp {
    int at = 0;
};

class Record {
public:
    int at() const;
};

// The library's type `std::filesystem::path` shares the name of a function.
class Folder {
public:
    std::string path() const;
};

// A property that something reads by its name, and one that nothing reads.
class Lamp : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLit READ isLit)
    Q_PROPERTY(bool hasFailed READ hasFailed)

public:
    Lamp();
    bool isLit() const;
    bool hasFailed() const;
};

// A lower class's member of a name hides the one above it, and a local hides a member.
class Lid {
public:
    void seal();
    void shine();
};

class Cap : public Lid {
public:
    void seal();
    void polish();
};

int countStamps(const std::vector<Stamp> &stamps);

} // namespace corvane
