// A small library in three releases: the first, one that only adds a
// function, and one that changes a type's layout.
#ifndef PROBE_H
#define PROBE_H
namespace probe {
struct Point {
#if PROBE_RELEASE == 3
    long long weight;
#endif
    int x;
    int y;
};
int area(const Point& point);
#if PROBE_RELEASE >= 2
int perimeter(const Point& point);
#endif
} // namespace probe
#endif
