// The compressed kernel, header first. The build names the file.

        .section .payload, "a"
        .incbin PAYLOAD_FILE
