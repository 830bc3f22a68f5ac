#pragma once
// Program-made shapes: a group whose drawing items are built from a shape type and its geometry
// (offset, size, angle, arrow head), written inside a /SxShape marked-content section so that it
// is recognised again when the page is read.

#include "richcontent.h"

#include <string>

namespace pdfcore {

class ShapeImpl final : public RefObject<SX::Content::StubIShape<>> {
public:
    ShapeImpl(GroupObject* group, int type);
    int get_ShapeType() override { return type; }
    void GetOffset(SX::sx_point* offset) override;
    void SetOffset(const SX::sx_point& offset) override;
    void GetScale(double* x, double* y) override;
    void SetScale(double x, double y) override;
    double get_Angle() override;
    void set_Angle(double degrees) override;
    SX::IString* get_Description() override;
    void SetArrowHead(double length, double width, int enabled) override;
    void Update() override;
    SX::Content::IRichObjectCollection* get_Items() override;
    double get_CornerRadius() override { return cornerRadius; }
    void set_CornerRadius(double radius) override;

    // Rebuilds the drawing items from the geometry (adding the missing vector items).
    void rebuild();
    // The /SxShape opening operator with the geometry in the group's owner space.
    std::string marker();
    void detach() { m_group = nullptr; }

    int type;
    SX::sx_point offset{0, 0};
    double sx = 1, sy = 1;
    double angle = 0;
    double headLength = 10, headWidth = 10;
    int headEnabled = 1;
    double cornerRadius = -1; // -1: a fifth of the shorter side

private:
    GroupObject* group();
    // Takes the group's own matrix into the geometry, so that it is expressed in owner space.
    void fold();
    struct Geometry {
        SX::sx_point offset;
        double sx = 1, sy = 1, angle = 0;
    };
    Geometry folded() const;
    GroupObject* m_group;
};

// True for the shape types the factory can build.
bool shapeTypeKnown(int type);
// The enumeration name of a shape type ("shape_type_simple_rect").
const char* shapeTypeName(int type);
// Makes group a shape group when tag and props are our marker. Inside fzCall.
void recognizeShape(fz_context* ctx, GroupObject* group, const char* tag, pdf_obj* props);

} // namespace pdfcore
