#ifndef X0
#ifndef X1
#ifndef X2
#ifndef X3
#ifndef X4
#ifndef X5
#ifndef X6
#ifndef X7
#ifndef X8
#ifndef X9
#ifndef X10
#ifndef X11
#ifndef X12
#ifndef X13
#ifndef X14
#ifndef X15
#ifndef X16
#ifndef X17
#ifndef X18
#ifndef X19
#ifndef X20
#ifndef X21
#ifndef X22
#ifndef X23
#ifndef X24
#ifndef X25
#ifndef X26
#ifndef X27
#ifndef X28
#ifndef X29
#ifndef X30
#ifndef X31
#ifndef X32
#ifndef X33
#ifndef X34
#ifndef X35
#ifndef X36
#ifndef X37
#ifndef X38
#ifndef X39
#ifndef X40
#ifndef X41
#ifndef X42
#ifndef X43
#ifndef X44
#ifndef X45
#ifndef X46
#ifndef X47
#ifndef X48
#ifndef X49
#ifndef X50
#ifndef X51
#ifndef X52
#ifndef X53
#ifndef X54
#ifndef X55
#ifndef X56
#ifndef X57
#ifndef X58
#ifndef X59
#ifndef X60
#ifndef X61
#ifndef X62
#ifndef X63
#ifndef X64
#ifndef X65
#ifndef X66
#ifndef X67
#ifndef X68
#ifndef X69
#ifndef X70
#ifndef X71
#ifndef X72
#ifndef X73
#ifndef X74
#ifndef X75
#ifndef X76
#ifndef X77
#ifndef X78
#ifndef X79
#ifndef X80
#ifndef X81
#ifndef X82
#ifndef X83
#ifndef X84
#ifndef X85
#ifndef X86
#ifndef X87
#ifndef X88
#ifndef X89
#ifndef X90
#ifndef X91
#ifndef X92
#ifndef X93
#ifndef X94
#ifndef X95
#ifndef X96
#ifndef X97
#ifndef X98
#ifndef X99
#ifndef X100
#ifndef X101
#ifndef X102
#ifndef X103
#ifndef X104
#ifndef X105
#ifndef X106
#ifndef X107
#ifndef X108
#ifndef X109
#ifndef X110
#ifndef X111
#ifndef X112
#ifndef X113
#ifndef X114
#ifndef X115
#ifndef X116
#ifndef X117
#ifndef X118
#ifndef X119
#ifndef X120
#ifndef X121
#ifndef X122
#ifndef X123
#ifndef X124
#ifndef X125
#ifndef X126
#ifndef X127
#ifndef X128
#ifndef X129
#ifndef X130
#ifndef X131
#ifndef X132
#ifndef X133
#ifndef X134
#ifndef X135
#ifndef X136
#ifndef X137
#ifndef X138
#ifndef X139
#ifndef X140
#ifndef X141
#ifndef X142
#ifndef X143
#ifndef X144
#ifndef X145
#ifndef X146
#ifndef X147
#ifndef X148
#ifndef X149
#ifndef X150
#ifndef X151
#ifndef X152
#ifndef X153
#ifndef X154
#ifndef X155
#ifndef X156
#ifndef X157
#ifndef X158
#ifndef X159
#ifndef X160
#ifndef X161
#ifndef X162
#ifndef X163
#ifndef X164
#ifndef X165
#ifndef X166
#ifndef X167
#ifndef X168
#ifndef X169
#ifndef X170
#ifndef X171
#ifndef X172
#ifndef X173
#ifndef X174
#ifndef X175
#ifndef X176
#ifndef X177
#ifndef X178
#ifndef X179
#ifndef X180
#ifndef X181
#ifndef X182
#ifndef X183
#ifndef X184
#ifndef X185
#ifndef X186
#ifndef X187
#ifndef X188
#ifndef X189
#ifndef X190
#ifndef X191
#ifndef X192
#ifndef X193
#ifndef X194
#ifndef X195
#ifndef X196
#ifndef X197
#ifndef X198
#ifndef X199
#ifndef X200
#ifndef X201
#ifndef X202
#ifndef X203
#ifndef X204
#ifndef X205
#ifndef X206
#ifndef X207
#ifndef X208
#ifndef X209
#ifndef X210
#ifndef X211
#ifndef X212
#ifndef X213
#ifndef X214
#ifndef X215
#ifndef X216
#ifndef X217
#ifndef X218
#ifndef X219
#ifndef X220
#ifndef X221
#ifndef X222
#ifndef X223
#ifndef X224
#ifndef X225
#ifndef X226
#ifndef X227
#ifndef X228
#ifndef X229
#ifndef X230
#ifndef X231
#ifndef X232
#ifndef X233
#ifndef X234
#ifndef X235
#ifndef X236
#ifndef X237
#ifndef X238
#ifndef X239
#ifndef X240
#ifndef X241
#ifndef X242
#ifndef X243
#ifndef X244
#ifndef X245
#ifndef X246
#ifndef X247
#ifndef X248
#ifndef X249
#ifndef X250
#ifndef X251
#ifndef X252
#ifndef X253
#ifndef X254
#ifndef X255
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
#endif
