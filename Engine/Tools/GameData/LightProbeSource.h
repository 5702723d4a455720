#pragma once
// The readable source of a scene's baked light probes ("<name>.probe.txt" becomes
// "<name>.probe"), one statement a line; empty lines and lines starting with "#" are skipped:
//
//     probe <x> <y> <z> <r> <g> <b>     a probe at that point whose light is that colour from
//                                      every side (the first spherical-harmonic term)
//     cell <a> <b> <c> <d>              a tetrahedron of four probes, by their order from 0
//
// The tool finds each cell's neighbours across its faces and the weights of a point in it, and
// closes the mesh with a hull cell outside each face no second cell shares: its three probes
// move out along their hull rays (the mean of their hull faces' normals), so a point beyond the
// hull takes the light of the hull face it lies out from.
#include <string>

class LightProbeData;

// Fills `probes` (named `name`, e.g. "harbour.probe") from the text. False with `pError`
// naming the line on a fault.
bool BuildLightProbesFromText(const std::string& text, const std::string& name, LightProbeData& probes,
                              std::string* pError);
