#!/bin/sh
# PAF lines (minimap2) to the 12 BLAST-like columns the scorers read.
exec awk -v OFS='\t' '{ if ($5 == "+") print $1, $6, 0, 0, 0, 0, $3 + 1, $4, $8 + 1, $9, 0, 0;
                        else print $1, $6, 0, 0, 0, 0, $3 + 1, $4, $9, $8 + 1, 0, 0 }'
