#pragma once
// The render tests' unit square: two triangles of dynamic vertex format 11 (position float3,
// uv float2, COLOR) over (0, 0)-(1, 1), v running down the square, with a colour per corner.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/base/Ptr.h"
#include "render/draw/DynamicDrawData.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/K3GFXVertexState.h"

namespace unitsquare {

struct Corners {
    uint8_t mTopLeft[4];
    uint8_t mTopRight[4];
    uint8_t mBottomLeft[4];
    uint8_t mBottomRight[4];
};

inline Ptr<K3GFXVertexState> MakeSquare(const Corners& colors) {
    struct Vertex {
        float mPosition[3];
        float mUv[2];
        uint8_t mColor[4];
    };
    auto corner = [](float x, float y, const uint8_t (&color)[4]) {
        return Vertex{{x, y, 0}, {x, 1 - y}, {color[0], color[1], color[2], color[3]}};
    };
    const Vertex tl = corner(0, 1, colors.mTopLeft), tr = corner(1, 1, colors.mTopRight);
    const Vertex bl = corner(0, 0, colors.mBottomLeft), br = corner(1, 0, colors.mBottomRight);
    const Vertex vertices[6] = {tl, bl, tr, tr, bl, br};
    DynamicVertexElement elements[kDynamicVertexMaxElements];
    const int32_t count = GetDynamicVertexFormat(11, elements);
    Ptr<K3GFXVertexState> state(new K3GFXVertexState());
    K3GFXBuffer* buffer = state->AddVertexBuffer(6, elements, uint32_t(count), 0, 0);
    EXPECT_TRUE(buffer && buffer->Upload(6, vertices));
    return state;
}

}  // namespace unitsquare
