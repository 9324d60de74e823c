// Makes one constant byte view from a base and a size.
const GuestBytes image = GuestBytes::Mapped(base, size);
