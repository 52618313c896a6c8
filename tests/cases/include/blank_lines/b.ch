b

// comment
