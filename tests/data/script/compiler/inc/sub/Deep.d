// Included by inc/Helpers.dh as sub/deep: relative to the including file.
local depth 2
global deep() { return depth * 1000; }
