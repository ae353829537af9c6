#!/bin/sh
# lastz's "general-:name2,name1,strand2,start2+,end2+,start1,end1" lines to
# the 12 BLAST-like columns the scorers read (query = lastz's sequence 2;
# the subject ends swapped on the minus strand, as blastn prints them).
exec awk -v OFS='\t' '{ if ($3 == "+") print $1, $2, 0, 0, 0, 0, $4, $5, $6, $7, 0, 0;
                        else print $1, $2, 0, 0, 0, 0, $4, $5, $7, $6, 0, 0 }'
