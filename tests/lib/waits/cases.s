; SPDX-License-Identifier: MIT
; cases.s: the wait-loop finder's cases, a headerless 32 KiB LoROM program
; whose reset routine calls every case but one. Each loop's closing branch
; carries a label: wait_loop_* for a loop the finder must give as `loop`,
; wait_code_* for one it must give as `code`, refused_* for one it must not
; list at all; the test knows each label's reason. The image and its sorted
; labels are committed beside this file; after a change, make them again (a
; test checks that they match):
;   ca65 -g --cpu 65816 -I .. -o cases.o cases.s
;   ld65 -C ../lorom.cfg -Ln cases.labels -o cases.sfc cases.o && sort -o cases.labels cases.labels

.p816
.include "lorom.inc"
.smart -

.segment "CODE"
Reset:
        sei
        clc
        xce
        rep #$10
        .i16
        sep #$20
        .a8
        ldx #$1FFF
        txs
        lda #$8F
        sta $2100
        stz $420B
        stz $420C
        jsr VblankLda
        jsr VblankBit
        jsr JoypadReadDone
        jsr VblankEnd
        jsr Joypad
        jsr RamFlag
        jsr RamLong
        jsr RamCompared
        jsr HblankWayOut
        jsr SoundPort
        jsr Coprocessor
        jsr Latch
        jsr OwnRead
        jsr Stores
        jsr ChangesTheFlag
        jsr Calls
        jsr Delay
        jsr TooLong
        jsr Counts
        jsr ThroughAPointer
        lda #$81
        sta $4200
; The program idles here: a branch to itself waits for an interrupt.
wait_loop_interrupt:
        bra wait_loop_interrupt

; Waits that only poll what something outside changes.
VblankLda:
:       lda $4210
wait_loop_4210_lda:
        bpl :-
        rts
VblankBit:
:       bit $4210
wait_loop_4210_bit:
        bpl :-
        rts
JoypadReadDone:
:       lda $4212
        and #$01
wait_loop_4212_joypad_read:
        bne :-
        rts
VblankEnd:
:       bit $4212
wait_loop_4212_vblank_end:
        bmi :-
        rts
Joypad:
:       lda $4219
wait_loop_joypads:
        beq :-
        rts
RamFlag:
:       lda $10
wait_loop_ram_direct:
        beq :-
        rts
RamLong:
:       lda $7E0012
        cmp #$05
wait_loop_ram_long:
        bne :-
        rts
RamCompared:
        lda #$01
:       cmp $14
wait_loop_ram_compared:
        bne :-
        rts
; Closed by BRA: out when the horizontal blank begins.
HblankWayOut:
:       bit $4212
        bvs :+
wait_loop_4212_way_out:
        bra :-
:       rts

; Waits an emulator must not skip.
SoundPort:
:       lda $2140
        cmp #$AA
wait_code_sound_port:
        bne :-
        rts
Coprocessor:
:       lda $3030
        and #$20
wait_code_coprocessor:
        bne :-
        rts
Latch:
:       lda $213F
        and #$40
wait_code_moving:
        beq :-
        rts
; Round while the flag is set: its own read clears it.
OwnRead:
:       lda $4210
wait_code_own_read:
        bmi :-
        rts

; Loops that do more than wait, or wait for nothing.
Stores:
:       lda $10
        sta $11
refused_store:
        beq :-
        rts
ChangesTheFlag:
:       inc $10
        lda $10
refused_changes_memory:
        bne :-
        rts
Calls:
:       jsr Nothing
        lda $10
refused_call:
        beq :-
        rts
Delay:
        ldx #$1000
:       dex
refused_delay:
        bne :-
        rts
; Back 35 bytes: more than the marker carries.
TooLong:
:       lda $10
        .res 31, $EA
refused_too_long:
        beq :-
        rts
; A wait that counts its rounds: skipping some would change the count.
Counts:
:       lda $4212
        inx
        and #$80
refused_counts:
        beq :-
        rts
ThroughAPointer:
        ldy #$0000
:       lda ($10),y
refused_through_a_pointer:
        beq :-
        rts

Nothing:
        rts

; Nothing calls this one.
NotReached:
:       lda $10
wait_code_not_reached:
        beq :-
        rts

EmptyHandler:
        rti

        internal_header "TEVRIN WAIT LOOPS    "

        vectors_to Reset, EmptyHandler
