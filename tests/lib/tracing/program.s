; SPDX-License-Identifier: MIT
; program.s: the tracing test's program, a headerless 32 KiB LoROM image.
; The test compares the tracer's code map, byte for byte, with what this
; source says: every instruction line is code, with the widths the assembler
; takes there (.a8/.a16/.i8/.i16) on its opcode byte, unless its comment says
; "not reached"; labels named sub_* are where a vector or a call leads, and
; target_* where a branch or jump leads (an instruction starts there, inside
; another one where the label says so). The image, its sorted labels and the
; listing are committed beside this file; after a change, make them again (a
; test checks that they match):
;   ca65 -g --cpu 65816 -I .. -l program.lst -o program.o program.s
;   ld65 -C ../lorom.cfg -Ln program.labels -o program.sfc program.o && sort -o program.labels program.labels

.p816
.include "lorom.inc"
.smart -

.segment "CODE"
sub_Reset:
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
        jsr sub_SetUp
        jsl sub_Long
        lda #$01
        jsr sub_Dispatch
        jsr sub_Inside
        jsr sub_Wide
        lda #$81
        sta $4200
; The program waits here, with M 8 and X 16 bits: the interrupts find those widths.
target_Idle:
        wai
        bra target_Idle

; Data between routines: never code.
Text:
        .byte "DATA BETWEEN ROUTINES", 0

; PLP gives back the widths PHP kept: LDA #$12 after it is two bytes.
sub_SetUp:
        php
        rep #$30
        .a16
        lda #$1234
        sta $10
        plp
        .a8
        lda #$12
        beq target_Skip
; BEQ leads into the middle of BIT $12A9: to LDA #$12, then on to the RTS.
        bit $12A9
target_Skip := * - 2
        rts

sub_Long:
        rep #$20
        .a16
        lda #$0001
        sep #$20
        .a8
        rtl

; A jump table: its two entries, and what comes after it is not a third.
sub_Dispatch:
        asl
        tax
        jmp (Table,x)
Table:
        .word target_Zero, target_One
target_Zero:
        lda #$00
        rts
target_One:
        lda #$01
        rts

; The NMI handler's first instruction is as long as X is wide: 16 bits, as
; where the program waits.
sub_Nmi:
        ldx #$1234
        rep #$30
        .a16
        lda #$0000
        sep #$20
        .a8
        rti

; Reads $4210, then loads X with bytes a scan takes for BPL back: the
; branch byte lies inside an instruction the program runs.
sub_Inside:
        lda $4210
        ldx #$F010
        rts

; A vertical-blank wait with 16-bit A: with 8 bits, AND #$0080 would read
; as AND #$80 and a BRK.
sub_Wide:
        php
        rep #$30
        .a16
target_Wide:
        lda $4210
        and #$0080
        beq target_Wide
        plp
        .a8
        rts

; Nothing leads here, not even to this vertical-blank wait.
Unused:
        lda $4210               ; not reached
        bpl Unused              ; not reached
        rts                     ; not reached

sub_Empty:
        rti

        internal_header "TEVRIN TRACING TEST  "

.segment "VECTORS"
        ; native: -, -, COP, BRK, ABORT, NMI, -, IRQ
        .word 0, 0, sub_Empty, sub_Empty, 0, sub_Nmi, 0, sub_Empty
        ; emulation: -, -, COP, -, ABORT, NMI, RESET, IRQ/BRK
        .word 0, 0, sub_Empty, 0, 0, sub_Empty, sub_Reset, sub_Empty
