// Points per second through the geographic coordinate mapping into the
// graphics cube, against PROJ's stereographic transform of the same points
// (a unit sphere scaled so that its coordinates are the cube's).

#include "server/coordinate_systems.h"

#include <proj.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr int kPoints = 100000;

// A number as PROJ reads it back exactly ("%.17g").
std::string Exact(double value) {
    std::ostringstream text;
    text << std::setprecision(17) << value;
    return text.str();
}

struct Points {
    std::vector<double> lon, lat, x, y;
    Points() {
        for (int i = 0; i < kPoints; ++i) {
            // A field of points over the system's range, 40-60 N, 0-20 E.
            lon.push_back((i % 400) * 0.05 * kDeg);
            lat.push_back((40.0 + (i / 400) * 0.08) * kDeg);
        }
        x.resize(kPoints);
        y.resize(kPoints);
    }
};

void CubeMapping(benchmark::State& state) {
    CoordGeo_c geo(40 * kDeg, 60 * kDeg, 0, 20 * kDeg, 0, 1000);
    Points points;
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            double z;
            geo.DataToCube(points.lon[i], points.lat[i], 0.0, points.x[i], points.y[i], z);
        }
        benchmark::DoNotOptimize(points.x.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void PROJStereographic(benchmark::State& state) {
    CoordGeo_c geo(40 * kDeg, 60 * kDeg, 0, 20 * kDeg, 0, 1000);
    const std::string definition = "+proj=stere +lat_0=" + Exact(geo.GetCentreLatitude() / kDeg) +
                                   " +lon_0=" + Exact(geo.GetCentreLongitude() / kDeg) +
                                   " +R=1 +k_0=" + Exact(225.0 * geo.GetScale());
    PJ_CONTEXT* context = proj_context_create();
    PJ* projection = proj_create(context, definition.c_str());
    if (projection == nullptr) {
        state.SkipWithError("PROJ cannot make the projection");
        proj_context_destroy(context);
        return;
    }
    Points points;
    for (auto _ : state) {
        // PROJ's projections take radians and work in place.
        points.x = points.lon;
        points.y = points.lat;
        proj_trans_generic(projection, PJ_FWD, points.x.data(), sizeof(double), kPoints,
                           points.y.data(), sizeof(double), kPoints, nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(points.x.data());
    }
    proj_destroy(projection);
    proj_context_destroy(context);
    state.SetItemsProcessed(state.iterations() * kPoints);
}

} // namespace

BENCHMARK(CubeMapping)->Unit(benchmark::kMillisecond);
BENCHMARK(PROJStereographic)->Unit(benchmark::kMillisecond);
