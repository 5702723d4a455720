#include "LightProbeSource.h"

#include <array>
#include <cmath>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "core/math/vectors/Vector3.h"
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

    // The inner cells: weight rows from the inverse of their offsets from the fourth point,
    // neighbours across each face (-1 where no cell shares it: a face of the hull).
    struct CellRecord {
        float mRows[3][4] = {};
        int32_t mNeighbours[4] = {-1, -1, -1, -1};
        uint16_t mPoints[4] = {};
    };
    static_assert(sizeof(CellRecord) == TetrahedralMeshData::kTetrahedronBytes, "a stored cell");
    std::vector<CellRecord> records(cells.size());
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
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t axis = 0; axis < 3; ++axis)
                records[c].mRows[r][axis] = inverse[r][axis];
        for (int32_t k = 0; k < 4; ++k) {
            for (size_t other = 0; other < cells.size(); ++other)
                if (other != c && SameFace(cell, k, cells[other]))
                    records[c].mNeighbours[k] = int32_t(other);
            records[c].mPoints[k] = uint16_t(cell[size_t(k)]);
        }
    }
    // The hull: a hull cell outside each face no second cell shares, its points ordered so that
    // the face's normal (b - a) x (c - a) points away from the cell.
    const auto at = [&](int32_t index) {
        const float* p = points[size_t(index)].mPosition;
        return Vector3(p[0], p[1], p[2]);
    };
    std::vector<std::array<int32_t, 3>> faces;
    std::vector<Vector3> rays(points.size(), Vector3(0.0f, 0.0f, 0.0f));
    const size_t innerCount = records.size();
    for (size_t c = 0; c < innerCount; ++c)
        for (int32_t k = 0; k < 4; ++k) {
            if (records[c].mNeighbours[k] != -1)
                continue;
            std::array<int32_t, 3> face{};
            for (int32_t m = 0, n = 0; m < 4; ++m)
                if (m != k)
                    face[size_t(n++)] = cells[c][size_t(m)];
            Vector3 normal = Vector3::Cross(at(face[1]) - at(face[0]), at(face[2]) - at(face[0]));
            if (Vector3::Dot(at(cells[c][size_t(k)]) - at(face[0]), normal) > 0.0f) {
                std::swap(face[1], face[2]);
                normal = normal * -1.0f;
            }
            normal = normal * (1.0f / std::sqrt(Vector3::Dot(normal, normal)));
            for (int32_t point : face)
                rays[size_t(point)] = rays[size_t(point)] + normal;
            records[c].mNeighbours[k] = int32_t(innerCount + faces.size());
            faces.push_back(face);
            CellRecord hull;
            hull.mNeighbours[3] = int32_t(c);
            records.push_back(hull);
        }
    // Each hull point moves out along the mean of its hull faces' normals.
    for (Vector3& ray : rays) {
        const float length = std::sqrt(Vector3::Dot(ray, ray));
        if (length > 0.0f)
            ray = ray * (1.0f / length);
    }
    const auto det = [](const Vector3& x, const Vector3& y, const Vector3& z) {
        return Vector3::Dot(Vector3::Cross(x, y), z);
    };
    for (size_t h = 0; h < faces.size(); ++h) {
        const std::array<int32_t, 3>& face = faces[h];
        CellRecord& hull = records[innerCount + h];
        // Across the edge opposite each of its points lies the hull cell sharing that edge.
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t e0 = face[size_t((k + 1) % 3)], e1 = face[size_t((k + 2) % 3)];
            for (size_t other = 0; other < faces.size(); ++other) {
                const std::array<int32_t, 3>& o = faces[other];
                const bool has0 = o[0] == e0 || o[1] == e0 || o[2] == e0;
                const bool has1 = o[0] == e1 || o[1] == e1 || o[2] == e1;
                if (other != h && has0 && has1)
                    hull.mNeighbours[k] = int32_t(innerCount + other);
            }
            hull.mPoints[k] = uint16_t(face[size_t(k)]);
        }
        // The point p lies in the face moved out by t along the rays where
        // det(u + t du, v + t dv, (p - a) + t dw) = 0: c3 t^3 + c2 t^2 + c1 t + c0, each
        // coefficient linear in p; the rows keep their p parts and the constants.
        const Vector3 a = at(face[0]);
        const Vector3 u = at(face[1]) - a, v = at(face[2]) - a;
        const Vector3 ra = rays[size_t(face[0])];
        const Vector3 du = rays[size_t(face[1])] - ra, dv = rays[size_t(face[2])] - ra, dw = ra * -1.0f;
        const float c3 = det(du, dv, dw);
        const Vector3 p2 = Vector3::Cross(du, dv);
        const Vector3 p1 = Vector3::Cross(u, dv) + Vector3::Cross(du, v);
        const Vector3 p0 = Vector3::Cross(u, v);
        const float constants[3] = {det(u, dv, dw) + det(du, v, dw) - Vector3::Dot(p2, a),
                                    det(u, v, dw) - Vector3::Dot(p1, a), -Vector3::Dot(p0, a)};
        const Vector3 parts[3] = {p2, p1, p0};
        // A cubic normalised to t^3 (marker 0xFFFF), or, with rays that keep the face's size,
        // the quadratic left (0xFFFE).
        const bool cubic = std::fabs(c3) > 1e-6f;
        const float scale = cubic ? 1.0f / c3 : 1.0f;
        for (int32_t r = 0; r < 3; ++r) {
            hull.mRows[r][0] = parts[r].x * scale;
            hull.mRows[r][1] = parts[r].y * scale;
            hull.mRows[r][2] = parts[r].z * scale;
            hull.mRows[r][3] = constants[r] * scale;
        }
        hull.mPoints[3] = cubic ? 0xFFFF : 0xFFFE;
    }

    probes.Clear();
    probes.mName = name.c_str();
    TetrahedralMeshData& mesh = probes.mTetrahedralMeshData;
    mesh.mTetrahedraCount = int32_t(records.size());
    mesh.mVertexCount = int32_t(points.size());
    if (!mesh.mRaw.Allocate(mesh.GetRawSize()) || !probes.AllocateProbeSH(mesh.mVertexCount))
        return *pError = "out of memory", false;
    unsigned char* raw = mesh.mRaw.GetData();
    std::memcpy(raw, records.data(), records.size() * sizeof(CellRecord));
    unsigned char* positions = raw + records.size() * TetrahedralMeshData::kTetrahedronBytes;
    unsigned char* hullRays = positions + points.size() * 12;
    for (size_t p = 0; p < points.size(); ++p) {
        std::memcpy(positions + 12 * p, points[p].mPosition, 12);
        const float ray[3] = {rays[p].x, rays[p].y, rays[p].z};
        std::memcpy(hullRays + 12 * p, ray, 12);
        LightProbeData::ProbeSH sh{};
        sh.mRed[0] = points[p].mColor[0];
        sh.mGreen[0] = points[p].mColor[1];
        sh.mBlue[0] = points[p].mColor[2];
        LightProbeData::PackProbeSH(probes.mProbeData.GetData() + p * LightProbeData::kProbeBytes, sh);
    }
    return true;
}
