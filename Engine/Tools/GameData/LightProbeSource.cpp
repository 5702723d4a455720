#include "LightProbeSource.h"

#include <array>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "scene/lighting/LightProbeData.h"

namespace {

struct SourceProbe {
    float mPosition[3];
    float mColor[3];
};

// The inverse of the 3x3 matrix whose columns are `c` (row-major out); false when it is flat.
bool InvertColumns(const float (&c)[3][3], float (&out)[3][3]) {
    const float a = c[0][0], b = c[1][0], d = c[2][0];  // row 0: x of the three columns
    const float e = c[0][1], f = c[1][1], g = c[2][1];
    const float h = c[0][2], i = c[1][2], j = c[2][2];
    const float det = a * (f * j - g * i) - b * (e * j - g * h) + d * (e * i - f * h);
    if (!(std::fabs(det) > 1e-6f))
        return false;
    const float s = 1.0f / det;
    out[0][0] = (f * j - g * i) * s;
    out[0][1] = (d * i - b * j) * s;
    out[0][2] = (b * g - d * f) * s;
    out[1][0] = (g * h - e * j) * s;
    out[1][1] = (a * j - d * h) * s;
    out[1][2] = (d * e - a * g) * s;
    out[2][0] = (e * i - f * h) * s;
    out[2][1] = (b * h - a * i) * s;
    out[2][2] = (a * f - b * e) * s;
    return true;
}

bool SameFace(const std::array<int32_t, 4>& cell, int32_t skip, const std::array<int32_t, 4>& other) {
    for (int32_t k = 0; k < 4; ++k) {
        if (k == skip)
            continue;
        bool found = false;
        for (int32_t point : other)
            found = found || point == cell[size_t(k)];
        if (!found)
            return false;
    }
    return true;
}

}  // namespace

bool BuildLightProbesFromText(const std::string& text, const std::string& name, LightProbeData& probes,
                              std::string* pError) {
    std::vector<SourceProbe> points;
    std::vector<std::array<int32_t, 4>> cells;
    std::istringstream lines(text);
    std::string line;
    for (int32_t number = 1; std::getline(lines, line); ++number) {
        std::istringstream fields(line);
        std::string word, rest;
        if (!(fields >> word) || word[0] == '#')
            continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (word == "probe") {
            SourceProbe probe{};
            if (!(fields >> probe.mPosition[0] >> probe.mPosition[1] >> probe.mPosition[2] >> probe.mColor[0] >>
                  probe.mColor[1] >> probe.mColor[2]) ||
                (fields >> rest))
                return *pError = where + "expected: probe <x> <y> <z> <r> <g> <b>", false;
            if (points.size() >= 0xFFFE)
                return *pError = where + "more than 65534 probes", false;
            points.push_back(probe);
        } else if (word == "cell") {
            std::array<int32_t, 4> cell{};
            if (!(fields >> cell[0] >> cell[1] >> cell[2] >> cell[3]) || (fields >> rest))
                return *pError = where + "expected: cell <a> <b> <c> <d>", false;
            for (int32_t k = 0; k < 4; ++k) {
                if (cell[size_t(k)] < 0 || size_t(cell[size_t(k)]) >= points.size())
                    return *pError = where + "no probe " + std::to_string(cell[size_t(k)]) + " above this line", false;
                for (int32_t m = 0; m < k; ++m)
                    if (cell[size_t(m)] == cell[size_t(k)])
                        return *pError = where + "a cell names probe " + std::to_string(cell[size_t(k)]) + " twice",
                               false;
            }
            cells.push_back(cell);
        } else {
            return *pError = where + "unknown statement '" + word + "'", false;
        }
    }
    if (cells.empty())
        return *pError = "the probes have no cell", false;

    probes.Clear();
    probes.mName = name.c_str();
    TetrahedralMeshData& mesh = probes.mTetrahedralMeshData;
    mesh.mTetrahedraCount = int32_t(cells.size());
    mesh.mVertexCount = int32_t(points.size());
    if (!mesh.mRaw.Allocate(mesh.GetRawSize()) || !probes.AllocateProbeSH(mesh.mVertexCount))
        return *pError = "out of memory", false;
    unsigned char* raw = mesh.mRaw.GetData();
    for (size_t c = 0; c < cells.size(); ++c) {
        const std::array<int32_t, 4>& cell = cells[c];
        const float* p3 = points[size_t(cell[3])].mPosition;
        float columns[3][3];
        for (int32_t k = 0; k < 3; ++k)
            for (int32_t axis = 0; axis < 3; ++axis)
                columns[k][axis] = points[size_t(cell[size_t(k)])].mPosition[axis] - p3[axis];
        float inverse[3][3];
        if (!InvertColumns(columns, inverse))
            return *pError = "cell " + std::to_string(c) + " is flat", false;
        // Row i holds the weight of point i for an offset from the fourth point.
        float rows[3][4] = {};
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t axis = 0; axis < 3; ++axis)
                rows[r][axis] = inverse[r][axis];
        int32_t neighbours[4];
        uint16_t corners[4];
        for (int32_t k = 0; k < 4; ++k) {
            neighbours[k] = -1;
            for (size_t other = 0; other < cells.size(); ++other)
                if (other != c && SameFace(cell, k, cells[other]))
                    neighbours[k] = int32_t(other);
            corners[k] = uint16_t(cell[size_t(k)]);
        }
        unsigned char* record = raw + c * TetrahedralMeshData::kTetrahedronBytes;
        std::memcpy(record, rows, sizeof(rows));
        std::memcpy(record + 48, neighbours, sizeof(neighbours));
        std::memcpy(record + 64, corners, sizeof(corners));
    }
    unsigned char* positions = raw + cells.size() * TetrahedralMeshData::kTetrahedronBytes;
    for (size_t p = 0; p < points.size(); ++p) {
        std::memcpy(positions + 12 * p, points[p].mPosition, 12);
        LightProbeData::ProbeSH sh{};
        sh.mRed[0] = points[p].mColor[0];
        sh.mGreen[0] = points[p].mColor[1];
        sh.mBlue[0] = points[p].mColor[2];
        LightProbeData::PackProbeSH(probes.mProbeData.GetData() + p * LightProbeData::kProbeBytes, sh);
    }
    return true;
}
