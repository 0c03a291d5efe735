#pragma once
// Pictures of graphs for reports: the graphs of a panel one below the other, as
// the operator sees them (zoom, cursors), drawn by the same plotting code that
// draws the screen.

#include <QString>

#include <vector>

namespace wirak {

class GraphView;

// PNG at twice the size on screen, or PDF as vectors, by the file's extension.
// False when the file cannot be written or there is nothing to draw.
bool writeGraphImage(const std::vector<GraphView*>& graphs, const QString& path);

}  // namespace wirak
