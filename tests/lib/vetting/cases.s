; SPDX-License-Identifier: MIT
; cases.s: the vetting tests' image, a headerless 32 KiB LoROM program. Every
; branch that a scan reports carries a label saying which scan reports it and
; what its vetting must say: fix_loop_*, fix_code_*, fix_data_*, hack_loop_*,
; hack_code_*, hack_data_*. The tests read the labels from ld65's label file.
; The image and the labels, sorted, are committed beside this file; after a
; change, make them again (a test checks that they match):
;   ca65 -g --cpu 65816 -I .. -o cases.o cases.s
;   ld65 -C ../lorom.cfg -Ln cases.labels -o cases.sfc cases.o && sort -o cases.labels cases.labels

.p816
.include "lorom.inc"
.smart -

APUIO0  = $2140
APUIO1  = $2141
APUIO2  = $2142
RDNMI   = $4210

.segment "CODE"
Reset:
        sei
        clc
        xce
        rep #$10
        .i16
        sep #$20
        .a8

; Sound-port handshakes: loops that only read the port and test it.
:       lda APUIO0
        cmp #$AA
fix_loop_handshake:
        bne :-
:       cmp APUIO1
fix_loop_compare_port:
        bne :-
:       cpx APUIO0
fix_loop_index_compare:
        bne :-

; The same wait with a 16-bit accumulator.
        rep #$20
        .a16
:       lda APUIO0
        and #$00FF
fix_loop_sixteen_bit:
        bne :-
        sep #$20
        .a8

; With 8-bit index registers, LDX #$0005 would read as LDX #$05 / BRK: the
; width under which the loop runs on to its branch is the 16-bit one.
:       ldx #$0005
        lda APUIO2
        cmp APUIO2
fix_loop_wide_index_immediate:
        bne :-

; Forward branches: the patch changes which way the code goes.
        lda APUIO2
fix_code_short_forward:
        beq :+
        stz APUIO2
:
        lda APUIO0
        cmp #$81
fix_code_long_forward:
        bne :+
        .res 20, $EA
:

; Loops that do more than wait.
:       lda APUIO0
        sta $00
fix_code_loop_stores:
        bne :-
:       jsr Nothing
        lda APUIO1
fix_code_loop_calls:
        bne :-
:       pha
        lda APUIO0
        pla
fix_code_loop_pushes:
        bne :-

; PLP sets the widths from the stack; the code after it is still code.
        php
        lda APUIO0
        plp
fix_code_after_plp:
        beq :+
        nop
:

; LDA $2140 / AND #$11 / CMP #$48 / BNE back decodes with a 16-bit
; accumulator too, as AND #$C911 / PHA / BNE: a width that pushes.
        .byte $AD, $40, $21, $29, $11, $C9, $48
fix_code_pushes_under_another_width:
        .byte $D0, $F7

; The inner BNE skips the SEP: the loop's read is reached with a 16-bit
; accumulator on that path, and CMP #$55 reads the closing branch as its operand.
        .byte $C2, $20, $A5, $00, $D0, $02, $E2, $20, $AD, $40, $21, $C9, $55
fix_code_inner_branch_skips_sep:
        .byte $D0, $F1

; The inner BEQ leads back before the loop, to a store that runs on the way round.
        .byte $8D, $41, $21, $AD, $40, $21
fix_code_store_before_the_loop:
        .byte $F0, $F8
        .byte $CD, $40, $21
fix_code_inner_branch_leads_back:
        .byte $D0, $F6

; LDA #$2140 reads no port, whatever the loop compares it with.
        rep #$20
        .a16
:
        lda #APUIO0
        cmp $00
fix_code_immediate:
        bne :-
        sep #$20
        .a8

; A port write ends one routine; the branch after the return is another one's.
        sta APUIO1
        rts
        .byte $12
fix_data_after_return:
        .byte $D0, $05

; Data: the branch byte is the operand of LDA #, or of BRK.
        .byte $AD, $40, $21, $A9
fix_data_operand:
        .byte $D0, $FE
        .byte $8D, $40, $21, $00
fix_data_in_signature:
        .byte $F0, $10

; Vertical-blank waits.
:
        lda RDNMI
hack_loop_vblank:
        bpl :-
;
; LDA $4210 / AND #$80 / BEQ back: the scan takes the operand $80 for a BRA.
:
        lda RDNMI
        .byte $29               ; AND #
hack_data_mask_taken_for_bra:
        .byte $80
        beq :-
:       lda f:RDNMI
hack_loop_long_address:
        bpl :-
        rep #$20
        .a16
:       lda RDNMI
        and #$0080
hack_loop_sixteen_bit:
        beq :-
        sep #$20
        .a8
:
        lda RDNMI
        bmi :+
hack_loop_bra_with_a_way_out:
        bra :-
:
; A forward branch after the read is not the loop: the window starts over.
        lda RDNMI
        beq :+
:       lda RDNMI
hack_loop_after_a_forward_branch:
        bpl :-

; Vertical-blank loops that do more than wait, or never end.
:       lda RDNMI
        sta $00
        ldx $00
        inx
        stx $02
        lda $02
        cmp #$0F
hack_code_loop_stores:
        bne :-
:
        lda RDNMI
hack_code_never_ends:
        bra :-
:       wai
        lda RDNMI
hack_code_loop_waits:
        bpl :-
:       inc $00
        lda RDNMI
hack_code_loop_changes_memory:
        bpl :-
:       lda RDNMI
        adc #$01
hack_code_loop_computes:
        bpl :-

; REP in the loop: the next pass decodes with a 16-bit accumulator.
:       lda RDNMI
        rep #$20
hack_code_widths_change:
        bpl :-
        sep #$20

; Round while the flag is set: the loop's own read clears it, so it waits for nothing.
:       lda RDNMI
hack_code_ends_by_its_own_read:
        bmi :-

; The read comes before the loop, which polls only RAM.
        lda RDNMI
:       lda $00
hack_code_no_flag_read:
        bpl :-

; The read's opcode is the operand of ORA #: the loop never runs it.
        .byte $09, $AD, $10, $42
hack_code_misses_access:
        .byte $10, $FA

; The branch leads into the middle of the read, or sits in an operand.
        .byte $AD, $10, $42
hack_code_target_inside:
        .byte $10, $FD
        .byte $AD, $10, $42, $A9
hack_data_operand:
        .byte $10, $FB
        stp

Nothing:
        rts

EmptyHandler:
        rti

        internal_header "TEVRIN VETTING CASES "

        vectors_to Reset, EmptyHandler
